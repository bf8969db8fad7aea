// The SDL backend: a real window, renderer, pointer and keys, and sound. This
// header names no SDL type, so the host program can hold a backend without
// seeing SDL. Runs wherever SDL2 does (desktops, Android).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/widgets/shader_registry.h"

namespace tarvix::platform {

struct SdlOptions {
  ScreenSize window{540, 960};  // portrait 9:16
  // The player cannot make the window smaller than this (below it the board
  // and the buttons grow too small to play); a smaller window asked for opens
  // at least this large. {1, 1}: any size (a picture run's exact size).
  ScreenSize minimumWindow{320, 480};
  RuntimePlatform platform = RuntimePlatform::Desktop;
  // SDL's software renderer, whatever else the machine has: the same picture everywhere.
  bool softwareRenderer = false;
  // A virtual clock of 1/60 s frames and no waiting between them: a run that
  // gives the same frames on any machine (screenshots, benchmarks).
  bool fixedStep = false;
  int maxFrameRate = 60;
  // Opens a sound device; without one the game plays in silence (a picture run
  // needs none, and its exit is not held up by a sound thread).
  bool audio = true;
  std::string title = "Tarvix";
  // Fonts tried before the system's DejaVu fonts.
  std::vector<std::string> fontFiles;
};

// A frame's pixels, 4 bytes each in R, G, B, A order, rows top to bottom.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

class SdlBackend final : public Backend {
 public:
  // nullptr, with a one-line reason, when SDL or its window cannot start.
  static std::unique_ptr<SdlBackend> Open(const SdlOptions& options, std::string& error);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  double Now() override;
  void PollEvents(std::vector<InputEvent>& out) override;
  // The window's whole drawable, in pixels: the game fills it.
  ScreenSize Screen() const override;
  RuntimePlatform Platform() const override;
  void Present(Engine& engine) override;
  void EndFrame(const Time& time) override;
  AudioDevice& Audio() override;

  // Binds the engine: its interface gets pointer presses first, its assets
  // folder holds pictures and sounds. Present binds on its own if this was not called.
  void Attach(Engine& engine);
  // Draws the scene as it stands and reads the pixels back (nothing is shown).
  bool Capture(Engine& engine, PixelImage& image);
  // The pixels of the frame last shown, read back without drawing anything (the
  // software renderer keeps them in the window's buffer).
  bool ReadShown(PixelImage& image);
  // SDL's id of the window.
  std::uint32_t WindowId() const;
  // `relayout` runs whenever the window's size has changed, in the input phase
  // of the frame that first sees the new size, so that frame is drawn laid
  // out for it.
  void OnResize(std::function<void()> relayout);
  // Puts the SDL event that means `event` on SDL's queue; the next poll reads it
  // back like any other.
  bool Push(const InputEvent& event);

  const ShaderRegistry& Shaders() const;
  // A sound device is open; one still to open (after the first frame) opens now.
  bool AudioOpen();
  std::string RendererName() const;
  // Frames ended since the backend opened, and those of them drawn and shown
  // (a frame that looks like the one on screen is not).
  std::uint64_t Frames() const;
  std::uint64_t FramesShown() const;
  // When the first frame was handed to the window (the epoch while none was).
  std::chrono::steady_clock::time_point FirstShownAt() const;
  // The last frame ended showed nothing new (nothing was drawn), and the scene
  // as the frame left it shows nothing new either: what changed after the
  // frame was drawn (an object destroyed at its end) is drawn before the
  // program sleeps.
  bool Settled();
  // Blocks until an event is on SDL's queue or `seconds` have passed
  // (+infinity: until an event); true when one is there. It stays queued.
  bool WaitForEvent(double seconds);
  // Draws every frame the plain way: no cached layer, no scaled copies, nothing
  // left out under an opaque picture. The picture must not differ.
  void DrawPlainly(bool plain);

  // A desktop with no display server named (no DISPLAY, WAYLAND_DISPLAY or
  // SDL_VIDEODRIVER): a window could not open.
  static bool NoDisplay();
  // Choose SDL's offscreen video driver / its silent sound driver, unless one is chosen already.
  static void UseOffscreenVideo();
  static void UseSilentAudio();

 private:
  SdlBackend();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes the picture as a PNG file. `fast`: zlib's quickest level, a few times
// quicker than the default and a somewhat larger file (screenshots).
bool SavePng(const PixelImage& image, const std::string& file, std::string& error, bool fast = false);
bool LoadPng(const std::string& file, PixelImage& image, std::string& error);

}  // namespace tarvix::platform
