/*
 * Turns a buffer of float samples into the bytes of a complete WAV file in memory. The header is
 * written first, with sizes worked out from the sample count, and the samples follow in the order
 * they are stored. Everything passes through small helpers that append little-endian values, so
 * the order of the calls is the file layout.
 */
#include "assetgen/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarvix::assetgen {

namespace {

// Low byte first, as RIFF requires, whatever the machine's own order: 0x1234 is written as 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> EncodeWav(const SoundBuffer& sound) {
  if (sound.channels < 1 || sound.channels > 2) throw std::invalid_argument("EncodeWav: 1 or 2 channels");
  // A stereo buffer with an odd sample count would end in half a frame, so it is refused.
  if (sound.samples.size() % static_cast<std::size_t>(sound.channels) != 0) {
    throw std::invalid_argument("EncodeWav: samples do not fill whole frames");
  }
  const auto channels = static_cast<std::uint32_t>(sound.channels);
  const auto rate = static_cast<std::uint32_t>(sound.sampleRate);
  const auto dataBytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out the tag and the size field itself: 44 header bytes less 8 is 36.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<std::uint16_t>(channels));
  Put32(out, rate);
  // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
  Put32(out, rate * channels * 2);
  Put16(out, static_cast<std::uint16_t>(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (float s : sound.samples) {
    // NaN and both infinities become silence; this comes before the clamp, which would let NaN
    // through to lround.
    const float clipped = std::clamp(std::isfinite(s) ? s : 0.0f, -1.0f, 1.0f);
    // Scaling by 32767 keeps both ends within 16 bits: 1 gives 32767, -1 gives -32767, and 0.5
    // gives 16384.
    const auto v = static_cast<std::int16_t>(std::lround(clipped * 32767.0f));
    Put16(out, static_cast<std::uint16_t>(v));
  }
  return out;
}

}  // namespace tarvix::assetgen
