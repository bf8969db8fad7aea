// The game's generated art and sound as the player meets them, read from the
// files the build made: the line glow over every block colour, and how the
// sound effects start and where they sit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sdl/sdl_backend.h"

namespace tarvix {
namespace {

const std::string kGenerated = std::string(TARVIX_GENERATED_CONTENT_DIR) + "/generated/";

struct Colour {
  double r = 0, g = 0, b = 0;
  double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
  // Degrees round the colour wheel.
  double Hue() const {
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi - lo < 1e-9) return 0.0;
    double h = hi == r ? (g - b) / (hi - lo) : hi == g ? 2.0 + (b - r) / (hi - lo) : 4.0 + (r - g) / (hi - lo);
    h *= 60.0;
    return h < 0 ? h + 360.0 : h;
  }
};

platform::PixelImage Sprite(const std::string& file) {
  platform::PixelImage image;
  std::string error;
  EXPECT_TRUE(platform::LoadPng(kGenerated + "sprites/" + file, image, error)) << file << ": " << error;
  return image;
}

// The pixel of a sprite `size` world units wide under the world offset (u, v)
// from its centre (v up).
const std::uint8_t* At(const platform::PixelImage& p, float size, float u, float v) {
  const int x = std::clamp(int((u / size + 0.5f) * float(p.width)), 0, p.width - 1);
  const int y = std::clamp(int((0.5f - v / size) * float(p.height)), 0, p.height - 1);
  return p.rgba.data() + (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4;
}

// The lines a drop would clear are lit: the glow, laid over a cell as the
// renderer blends it, makes every block colour (and the empty cell) clearly
// brighter and keeps its hue, so blue stays blue and yellow does not stay as it was.
TEST(GeneratedArt, TheLineGlowLightsEveryBlockColourAndKeepsItsHue) {
  constexpr float kCell = 0.92f, kGlow = 0.96f;  // world sizes, as the manifest gives them
  const platform::PixelImage glow = Sprite("line_highlight.png");
  for (const char* name : {"blue", "green", "purple", "red", "yellow", "tile"}) {
    SCOPED_TRACE(name);
    const platform::PixelImage cell = Sprite(std::string(name) + ".png");
    ASSERT_GT(cell.width, 0);
    Colour before, after;
    int n = 0;
    // The cell's face, where its colour is.
    for (float u = -0.3f; u <= 0.3f; u += 0.02f) {
      for (float v = -0.3f; v <= 0.3f; v += 0.02f) {
        const std::uint8_t* c = At(cell, kCell, u, v);
        const std::uint8_t* l = At(glow, kGlow, u, v);
        const double a = l[3] / 255.0;
        before.r += c[0], before.g += c[1], before.b += c[2];
        after.r += l[0] * a + c[0] * (1 - a), after.g += l[1] * a + c[1] * (1 - a), after.b += l[2] * a + c[2] * (1 - a);
        ++n;
      }
    }
    for (Colour* m : {&before, &after}) *m = {m->r / n, m->g / n, m->b / n};
    // A quarter of the way to white at least: plainly lit, on the brightest colour too.
    EXPECT_GE(after.Luma() - before.Luma(), 0.25 * (255.0 - before.Luma()))
        << "brightness " << before.Luma() << " -> " << after.Luma();
    const double shift = std::abs(after.Hue() - before.Hue());
    if (std::string(name) != "tile") {
      EXPECT_LT(std::min(shift, 360.0 - shift), 12.0) << "hue " << before.Hue() << " -> " << after.Hue();
    }
  }
}

// A mono or stereo 16-bit WAV's first channel, -1 to 1.
std::vector<double> ReadWav(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](std::size_t at) { return std::uint32_t(b[at] | (b[at + 1] << 8)); };
  auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  std::vector<double> samples;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return samples;
  std::uint32_t channels = 1;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string tag(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 4));
    const std::uint32_t size = u32(at + 4);
    if (tag == "fmt ") channels = u16(at + 10);
    if (tag == "data") {
      for (std::size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < b.size(); i += 2 * channels) {
        samples.push_back(double(std::int16_t(u16(i))) / 32768.0);
      }
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// Every clip is centred on silence: an offset is a steady push of the
// speaker that the sound's start and end make audible. The pick-up sound, heard
// at every touch, swells in over a few milliseconds instead of jumping to its
// peak, which is heard as a click.
TEST(GeneratedSounds, ClipsCarryNoOffsetAndThePickUpSoundSwellsIn) {
  for (const char* clip : {"PickSound", "PlacingSound", "IncorrectPlacement", "CompletedRow", "GameOver", "Music"}) {
    SCOPED_TRACE(clip);
    const std::vector<double> s = ReadWav(kGenerated + "sounds/" + clip + ".wav");
    ASSERT_GT(s.size(), 441u);
    double sum = 0, peak = 0;
    for (double v : s) {
      sum += v;
      peak = std::max(peak, std::abs(v));
    }
    EXPECT_LT(std::abs(sum / double(s.size())), 0.005) << "offset";
    if (std::string(clip) != "PickSound") continue;
    double early = 0;
    for (std::size_t i = 0; i < 88; ++i) early = std::max(early, std::abs(s[i]));  // 2 ms at 44100 Hz
    EXPECT_LT(early, 0.4 * peak) << "level in the first 2 ms against the peak " << peak;
    EXPECT_GT(peak, 0.7) << "still a clear tick";
  }
}

}  // namespace
}  // namespace tarvix
