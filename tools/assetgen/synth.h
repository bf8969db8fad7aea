// Sounds made from recipes: tracks of notes played on instruments built from
// oscillators (sine, triangle, square, saw, noise, harmonics, FM), envelopes,
// pitch bends, vibrato, filters and echo; looping sounds wrap around seamlessly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "assetgen/wav_writer.h"

namespace tarvix::assetgen {

constexpr int kSampleRate = 44100;

struct SoundResult {
  std::string name;  // the manifest's clip name
  SoundBuffer sound;
  std::vector<std::filesystem::path> used;
};

// Throws RecipeError for a fault in a recipe.
SoundResult RenderSound(const std::filesystem::path& recipe);

struct SoundRecipeInfo {
  std::string name;
  double seconds = 0;  // the exact length the sound will have
};
SoundRecipeInfo ReadSoundRecipeInfo(const std::filesystem::path& recipe);

}  // namespace tarvix::assetgen
