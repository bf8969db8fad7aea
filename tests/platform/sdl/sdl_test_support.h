// Shared by the SDL backend's tests: a real SDL window under the offscreen video
// driver (software renderer, silent dummy sound), the game booted on it, real
// SDL events pushed onto SDL's queue, and pixel statistics over regions of a frame.
#pragma once

#include <SDL.h>
#include <stdlib.h>  // setenv

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "../../app/scenario.h"
#include "app/game_host.h"
#include "board/slot.h"
#include "controller/tarvix.h"
#include "platform/sdl/sdl_backend.h"

namespace tarvix::test {

// Every SDL test draws offscreen and plays into the silent driver, whatever the machine has.
// A short mono 16-bit tone as a WAV file.
inline void WriteTone(const test::fs::path& file) {
  const int rate = 22050, samples = rate / 4;
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(samples * 2);
  for (int i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(std::lround(8000 * std::sin(i * 0.1))));
}

inline void UseOffscreenSdl() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Where the game's content puts things. The camera looks at (4.5, 2.7) and, on a
// window at least as wide as 9:16, shows the 20-unit-high background top to
// bottom; the canvas is 1080 x 1920 fitted into the window. Worked out here on
// their own, so a renderer that misplaces or misscales the frame disagrees.
struct Layout {
  int width = 540;
  int height = 960;

  float PixelsPerUnit() const {
    const float aspect = float(width) / float(height);
    const float halfHeight = aspect >= 9.0f / 16.0f ? 10.0f : 10.0f * (9.0f / 16.0f) / aspect;
    return float(height) / (2.0f * halfHeight);
  }
  // World point to image pixels (origin top-left).
  float WorldX(float x) const { return float(width) / 2 + (x - 4.5f) * PixelsPerUnit(); }
  float WorldY(float y) const { return float(height) / 2 - (y - 2.7f) * PixelsPerUnit(); }
  float CanvasScale() const { return std::min(float(width) / 1080.0f, float(height) / 1920.0f); }
  float CanvasX(float x) const { return float(width) / 2 + x * CanvasScale(); }
  float CanvasY(float y) const { return float(height) / 2 - y * CanvasScale(); }
};

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // image pixels, x1/y1 excluded
};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

constexpr Rgb Hex(std::uint32_t rgb) { return {int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255}; }

// A box given in world units (centre and size) or canvas units.
inline PixelBox WorldBox(const Layout& l, float cx, float cy, float w, float h) {
  return {int(std::lround(l.WorldX(cx - w / 2))), int(std::lround(l.WorldY(cy + h / 2))),
          int(std::lround(l.WorldX(cx + w / 2))), int(std::lround(l.WorldY(cy - h / 2)))};
}
inline PixelBox CanvasBox(const Layout& l, float cx, float cy, float w, float h) {
  return {int(std::lround(l.CanvasX(cx - w / 2))), int(std::lround(l.CanvasY(cy + h / 2))),
          int(std::lround(l.CanvasX(cx + w / 2))), int(std::lround(l.CanvasY(cy - h / 2)))};
}

// The share of the box's pixels within `tolerance` of a colour on every channel.
inline double Share(const platform::PixelImage& image, PixelBox box, Rgb colour, int tolerance = 12) {
  long hits = 0, total = 0;
  for (int y = std::max(0, box.y0); y < std::min(image.height, box.y1); ++y) {
    for (int x = std::max(0, box.x0); x < std::min(image.width, box.x1); ++x) {
      const std::uint8_t* p = image.rgba.data() + (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
      ++total;
      hits += std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
              std::abs(p[2] - colour.b) <= tolerance;
    }
  }
  return total ? double(hits) / double(total) : 0.0;
}

// Standard deviation of brightness over a box (by default the whole image): near 0 for a blank frame.
inline double BrightnessSpread(const platform::PixelImage& image, PixelBox box = {0, 0, 1 << 30, 1 << 30}) {
  double sum = 0, squares = 0;
  long n = 0;
  for (int y = std::max(0, box.y0); y < std::min(image.height, box.y1); ++y) {
    for (int x = std::max(0, box.x0); x < std::min(image.width, box.x1); ++x) {
      const std::uint8_t* p = image.rgba.data() + (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
      const double v = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      sum += v;
      squares += v * v;
      ++n;
    }
  }
  if (!n) return 0.0;
  const double mean = sum / double(n);
  return std::sqrt(std::max(0.0, squares / double(n) - mean * mean));
}

// The game booted on a real SDL window, stepped one frame at a time on the virtual clock.
struct SdlGame {
  explicit SdlGame(platform::ScreenSize window = {540, 960}, std::uint64_t seed = 7) {
    UseOffscreenSdl();
    platform::SdlOptions options;
    options.window = window;
    options.softwareRenderer = true;
    options.fixedStep = true;
    std::string error;
    backend = platform::SdlBackend::Open(options, error);
    if (!backend) throw std::runtime_error("SDL backend: " + error);
    app::HostOptions host;
    host.seed = seed;
    host.dataDir = (data.Path() / "data").string();
    game = std::make_unique<app::GameHost>(*backend, host);
    backend->Attach(game->GetEngine());
    if (!game->Boot(error)) throw std::runtime_error("boot: " + error);
    Step(5);
  }
  ~SdlGame() {
    game.reset();  // the engine goes before the backend it draws with
    backend.reset();
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) game->GetEngine().RunFrame();
  }
  Tarvix& Controller() const { return *game->Controller(); }

  static bool Open(const platform::ObjectRef& screen) {
    const platform::SceneObject* o = screen.Get();
    return o && o->ActiveInHierarchy();
  }
  int OccupiedCells() const {
    int n = 0;
    for (const auto& column : Controller().bindings.gameSlots) {
      for (const Slot* s : column.slots) n += s && !s->empty;
    }
    return n;
  }
  // Where a world point is in SDL window coordinates (window and drawing sizes match here).
  SDL_Point WindowPointOfWorld(platform::Vec3 world) const {
    const platform::ScreenSize size = backend->Screen();
    const platform::Vec2 s = game->GetEngine().MainCamera()->WorldToScreen(world, size);
    return {int(std::lround(s.x)), int(std::lround(float(size.height) - s.y))};
  }

  TempFolder data;
  std::unique_ptr<platform::SdlBackend> backend;
  std::unique_ptr<app::GameHost> game;
};

}  // namespace tarvix::test
