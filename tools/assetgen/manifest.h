// Keeping assets/manifest.json in step with the generated files: each sprite
// made from a recipe has its "image", each sound its "file" and true "length".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvix::assetgen {

struct ExpectedSprite {
  std::string name;
  std::string image;  // relative to the manifest's folder
};

struct ExpectedClip {
  std::string name;
  std::string file;
  double length = 0;
};

struct Expectations {
  std::vector<ExpectedSprite> sprites;
  std::vector<ExpectedClip> clips;
};

// What the recipes under root (sprites/*.json, sounds/*.json) make, with paths
// below prefix ("generated").
Expectations ReadExpectations(const std::filesystem::path& recipeRoot, const std::string& prefix);

// The differences, one readable line each; empty when the manifest agrees.
std::vector<std::string> CheckManifest(const std::filesystem::path& manifest, const Expectations& expected);

// Sets the fields and rewrites the manifest in its usual layout; returns the
// number of fields changed. Entries the recipes do not make are left alone.
int UpdateManifest(const std::filesystem::path& manifest, const Expectations& expected);

// The output file a recipe makes: prefix/sprites/STEM.png or prefix/sounds/STEM.wav.
std::string SpriteFile(const std::string& prefix, const std::filesystem::path& recipe);
std::string SoundFile(const std::string& prefix, const std::filesystem::path& recipe);

}  // namespace tarvix::assetgen
