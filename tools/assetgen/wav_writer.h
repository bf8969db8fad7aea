// WAV files: 16-bit PCM, mono or stereo.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvix::assetgen {

struct SoundBuffer {
  int sampleRate = 44100;
  int channels = 1;
  std::vector<float> samples;  // interleaved, nominally -1 to 1
  std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  double Seconds() const { return static_cast<double>(Frames()) / sampleRate; }
};

// Samples beyond -1..1 are clipped.
std::vector<std::uint8_t> EncodeWav(const SoundBuffer& sound);

}  // namespace tarvix::assetgen
