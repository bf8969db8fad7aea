#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/core/time.h"
#include "platform/engine.h"
#include "platform/net/http_client.h"
#include "platform/png/png_encoder.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_prefault.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/widgets/key_shortcut.h"

namespace tarvix::platform {

struct SdlBackend::Impl {
  explicit Impl(const SdlOptions& o) : options(o), input(o.platform) {}

  SdlOptions options;
  bool sdl = false, image = false, ttf = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlRenderer> painter;
  std::vector<std::string> fonts;  // none when SDL_ttf did not start: no text
  ShaderRegistry shaders;
  SdlInput input;
  SdlAudio audio;
  Prefault windowPages;  // the software renderer's window buffer, until the first frame
  Engine* engine = nullptr;
  std::function<void()> relayout;
  ScreenSize pixels{};  // the whole drawable, in pixels: what Screen() reports
  Uint64 start = 0;
  Uint64 nextFrame = 0;  // the frame limiter's deadline, in performance-counter ticks
  std::uint64_t frames = 0;
  std::uint64_t presented = 0;
  bool redraw = true;  // the window lost its picture (shown, exposed, resized, reset)
  bool plain = false;
  std::uint64_t shownAtFrame = 0;  // `frames` when the last frame was shown
  std::chrono::steady_clock::time_point firstShown{};
  // On the fixed-step clock, time does not run ahead of the wall clock while a
  // request or a background load is in flight (as in the headless runner), so
  // a download takes the same share of a picture run as of a played one.
  bool holding = false;
  double holdVirtual = 0.0;
  Uint64 holdWall = 0;

  // True when the drawable's size changed.
  bool UpdateSizes() {
    const ScreenSize old = pixels;
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (SDL_GetRendererOutputSize(renderer, &pw, &ph) != 0 || pw <= 0 || ph <= 0) {
      pw = ww;
      ph = wh;
    }
    // The game fills the whole window: the camera and the backdrops fit any
    // shape, and the play area keeps its proportions within it.
    pixels = {std::max(1, pw), std::max(1, ph)};
    input.SetSizes({ww, wh}, pixels);
    return pixels.width != old.width || pixels.height != old.height;
  }

  ~Impl() {
    windowPages.Finish();
    painter.reset();
    audio.Close();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (ttf) TTF_Quit();
    if (image) IMG_Quit();
    if (sdl) SDL_Quit();
  }
};

namespace {

// A GPU driver this process could reach: without one, OpenGL is drawn by a
// software rasteriser, which starts slower and draws slower than SDL's own
// software renderer.
bool NoGpuReachable() {
  if (std::strcmp(SDL_GetPlatform(), "Linux") != 0) return false;
  const char* forced = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && std::strcmp(forced, "0") != 0) return true;
  SDL_RWops* dri = SDL_RWFromFile("/dev/dri/renderD128", "rb");
  if (dri) {
    SDL_RWclose(dri);
    return false;
  }
  // Any display driver's device will do; NVIDIA's own driver may have no DRI node.
  for (const char* device : {"/dev/dri/card0", "/dev/nvidiactl"}) {
    if (SDL_RWops* node = SDL_RWFromFile(device, "rb")) {
      SDL_RWclose(node);
      return false;
    }
  }
  return true;
}

// The accelerated renderer turned out to be a software rasteriser (Mesa's
// llvmpipe or softpipe, SwiftShader): drawing on the CPU either way.
bool SoftwareRasteriser(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  if (!name) return false;
  const std::string text(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer"}) {
    if (text.find(soft) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

SdlBackend::SdlBackend() = default;
SdlBackend::~SdlBackend() = default;

std::unique_ptr<SdlBackend> SdlBackend::Open(const SdlOptions& options, std::string& error) {
  std::unique_ptr<SdlBackend> backend(new SdlBackend());
  backend->impl_ = std::make_unique<Impl>(options);
  Impl& m = *backend->impl_;
  SDL_SetMainReady();  // the host program has its own main
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL cannot start its video: ") + SDL_GetError();
    return nullptr;
  }
  m.sdl = true;
  const ScreenSize least{std::max(1, options.minimumWindow.width), std::max(1, options.minimumWindow.height)};
  const ScreenSize size{std::max(options.window.width, least.width), std::max(options.window.height, least.height)};
  m.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                              size.height, SDL_WINDOW_RESIZABLE);
  if (!m.window) {
    error = std::string("SDL cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(m.window, least.width, least.height);
  if (!options.softwareRenderer && !NoGpuReachable()) {
    m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (m.renderer && SoftwareRasteriser(m.renderer)) {
      SDL_DestroyRenderer(m.renderer);
      m.renderer = nullptr;
    }
  }
  if (!m.renderer) {
    // SDL would otherwise hand the finished frame to a GL texture to show it,
    // which on a machine without a GPU costs more than drawing it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!m.renderer) {
    error = std::string("SDL cannot draw in its window: ") + SDL_GetError();
    return nullptr;
  }
  if (SDL_RendererInfo info{}; SDL_GetRendererInfo(m.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
    // The software renderer draws into the window's own buffer.
    if (SDL_Surface* surface = SDL_GetWindowSurface(m.window)) {
      m.windowPages.Start(surface->pixels, static_cast<std::size_t>(surface->pitch) * std::size_t(surface->h));
    }
  }
  m.image = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
  m.ttf = TTF_Init() == 0;
  if (m.ttf) {
    m.fonts = options.fontFiles;
    m.fonts.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    m.fonts.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  }
  m.painter = std::make_unique<SdlRenderer>(m.renderer, m.shaders, m.fonts);
  // The device opens once the first frame is shown (or at the first sound, if
  // that comes sooner); the mixer library loads meanwhile. No device: silence.
  if (options.audio) m.audio.OpenSoon();
  m.UpdateSizes();
  m.start = SDL_GetPerformanceCounter();
  m.nextFrame = m.start;
  return backend;
}

double SdlBackend::Now() {
  if (impl_->options.fixedStep) return static_cast<double>(impl_->frames) / 60.0;
  return static_cast<double>(SDL_GetPerformanceCounter() - impl_->start) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

void SdlBackend::PollEvents(std::vector<InputEvent>& out) {
  Impl& m = *impl_;
  SDL_Event e;
  bool resized = false;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized |= m.UpdateSizes();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED) {
        m.redraw = true;
      }
    }
    if (e.type == SDL_RENDER_TARGETS_RESET) m.painter->ForgetLayer();
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_APP_DIDENTERFOREGROUND) m.redraw = true;
    if (e.type == SDL_RENDER_DEVICE_RESET) {
      // Every texture went with the device (Android does this): start the caches afresh.
      m.painter = std::make_unique<SdlRenderer>(m.renderer, m.shaders, m.fonts);
      m.redraw = true;
    }
    m.input.Translate(e, out);
    // A keyboard's keys may stand for buttons (the pause button's Escape and P);
    // on Android Escape is the back key and stays that.
    if (e.type == SDL_KEYDOWN && !e.key.repeat && m.engine && e.key.keysym.scancode != SDL_SCANCODE_AC_BACK &&
        !(e.key.keysym.scancode == SDL_SCANCODE_ESCAPE && m.options.platform == RuntimePlatform::Android)) {
      Engine* engine = m.engine;
      const std::string key = SDL_GetScancodeName(e.key.keysym.scancode);
      engine->QueueInputAction([engine, key] { PressKeyShortcut(engine->GetScene(), key); });
    }
  }
  // Once for however many steps a drag of the window's edge took since the last frame.
  if (resized && m.relayout && m.engine) m.engine->QueueInputAction(m.relayout);
}

ScreenSize SdlBackend::Screen() const { return impl_->pixels; }
RuntimePlatform SdlBackend::Platform() const { return impl_->options.platform; }

void SdlBackend::Attach(Engine& engine) {
  Impl& m = *impl_;
  m.engine = &engine;
  m.audio.SetAssets(&engine.Assets());
}

void SdlBackend::OnResize(std::function<void()> relayout) { impl_->relayout = std::move(relayout); }

void SdlBackend::Present(Engine& engine) {
  Impl& m = *impl_;
  if (m.engine != &engine) Attach(engine);
  // A frame like the one on screen is not drawn again. A window that lost its
  // picture says so (shown, exposed, resized, restored, targets reset), and
  // is drawn again then.
  const bool changed = m.painter->Prepare(engine, m.pixels);
  if (!changed && !m.redraw) return;
  m.windowPages.Finish();
  m.painter->Render(m.pixels);
  SDL_RenderPresent(m.renderer);
  m.redraw = false;
  m.shownAtFrame = m.frames;
  if (m.presented++ == 0) m.firstShown = std::chrono::steady_clock::now();
}

void SdlBackend::EndFrame(const Time& time) {
  Impl& m = *impl_;
  if (m.presented > 0) m.audio.OpenIfWanted();
  const double frameStart = static_cast<double>(m.frames) / 60.0;
  ++m.frames;
  if (m.options.fixedStep) {
    const HttpClient* http = m.engine ? m.engine->Http() : nullptr;
    if (!(http && http->InFlight()) && !BackgroundWorkPending()) {
      m.holding = false;
      return;
    }
    if (!m.holding) {
      m.holding = true;
      m.holdVirtual = frameStart;
      m.holdWall = SDL_GetPerformanceCounter();
    }
    const double ahead = static_cast<double>(m.frames) / 60.0 - m.holdVirtual;
    const Uint64 due = m.holdWall + static_cast<Uint64>(ahead * static_cast<double>(SDL_GetPerformanceFrequency()));
    const Uint64 now = SDL_GetPerformanceCounter();
    if (due > now) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / SDL_GetPerformanceFrequency()));
    return;
  }
  // At most maxFrameRate frames a second: sleep away what is left of the frame,
  // so an idle game leaves the processor alone (vsync may already have waited).
  int rate = m.options.maxFrameRate > 0 ? m.options.maxFrameRate : 60;
  if (time.targetFrameRate > 0) rate = std::min(rate, time.targetFrameRate);
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 period = frequency / static_cast<Uint64>(rate);
  const Uint64 now = SDL_GetPerformanceCounter();
  m.nextFrame += period;
  if (m.nextFrame + period < now) m.nextFrame = now;  // far behind: no rush to catch up
  if (m.nextFrame > now) {
    const Uint64 ms = (m.nextFrame - now) * 1000 / frequency;
    if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
  }
}

AudioDevice& SdlBackend::Audio() { return impl_->audio; }

bool SdlBackend::Capture(Engine& engine, PixelImage& image) {
  Impl& m = *impl_;
  m.windowPages.Finish();
  m.painter->Prepare(engine, m.pixels);
  m.painter->Render(m.pixels);
  // The whole window, as a player sees it.
  image.width = m.pixels.width;
  image.height = m.pixels.height;
  image.rgba.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 0);
  return SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4) == 0;
}

bool SdlBackend::ReadShown(PixelImage& image) {
  Impl& m = *impl_;
  image.width = m.pixels.width;
  image.height = m.pixels.height;
  image.rgba.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 0);
  return SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(), image.width * 4) == 0;
}

std::uint32_t SdlBackend::WindowId() const { return SDL_GetWindowID(impl_->window); }

bool SdlBackend::Push(const InputEvent& event) {
  SDL_Event e;
  if (!impl_->input.ToSdl(event, SDL_GetWindowID(impl_->window), e)) return false;
  return SDL_PushEvent(&e) == 1;
}

const ShaderRegistry& SdlBackend::Shaders() const { return impl_->shaders; }
bool SdlBackend::AudioOpen() {
  impl_->audio.OpenIfWanted();
  return impl_->audio.IsOpen();
}
std::uint64_t SdlBackend::Frames() const { return impl_->frames; }
std::uint64_t SdlBackend::FramesShown() const { return impl_->presented; }
std::chrono::steady_clock::time_point SdlBackend::FirstShownAt() const { return impl_->firstShown; }
bool SdlBackend::Settled() {
  Impl& m = *impl_;
  const bool lastShown = m.presented > 0 && m.shownAtFrame + 1 == m.frames;
  if (m.frames == 0 || lastShown || m.redraw) return false;
  // Worked out only when the loop is about to sleep; the next frame works it
  // out again anyway.
  return !(m.engine && m.painter->Prepare(*m.engine, m.pixels));
}

bool SdlBackend::WaitForEvent(double seconds) {
  if (SDL_PollEvent(nullptr)) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    // No display to wait on: SDL would look for events every millisecond.
    // Nothing but this program puts events there, so every 10 ms will do.
    constexpr double kStep = 0.010;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 until = SDL_GetPerformanceCounter() + static_cast<Uint64>(std::min(seconds, 1e6) * double(frequency));
    while (SDL_GetPerformanceCounter() < until) {
      const double left = double(until - SDL_GetPerformanceCounter()) / double(frequency);
      SDL_Delay(static_cast<Uint32>(std::clamp(std::min(left, kStep) * 1000.0, 1.0, 1000.0)));
      if (SDL_PollEvent(nullptr)) return true;
    }
    return false;
  }
  if (!(seconds < 1e6)) return SDL_WaitEvent(nullptr) == 1;
  const int ms = static_cast<int>(std::clamp(seconds * 1000.0, 1.0, 1e9));
  return SDL_WaitEventTimeout(nullptr, ms) == 1;
}

void SdlBackend::DrawPlainly(bool plain) { impl_->painter->SetPlain(plain); }

std::string SdlBackend::RendererName() const {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(impl_->renderer, &info) == 0 ? info.name : "";
}

bool SdlBackend::NoDisplay() {
  if (std::strcmp(SDL_GetPlatform(), "Linux") != 0) return false;
  auto unset = [](const char* name) {
    const char* v = SDL_getenv(name);
    return !v || !*v;
  };
  return unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER");
}

void SdlBackend::UseOffscreenVideo() { SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0); }
void SdlBackend::UseSilentAudio() { SDL_setenv("SDL_AUDIODRIVER", "dummy", 0); }

bool SavePng(const PixelImage& image, const std::string& file, std::string& error, bool fast) {
  std::vector<std::uint8_t> png;
  if (!EncodePng(image.width, image.height, image.rgba, fast ? PngCompression::Quickest : PngCompression::Default, png,
                 error)) {
    return false;
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) {
    error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) error = "the file could not be written";
  return written && closed;
}

bool LoadPng(const std::string& file, PixelImage& image, std::string& error) {
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) {
    error = IMG_GetError();
    return false;
  }
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!s) {
    error = SDL_GetError();
    return false;
  }
  image.width = s->w;
  image.height = s->h;
  image.rgba.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4);
  for (int y = 0; y < s->h; ++y) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w) * 4,
                static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch, static_cast<std::size_t>(s->w) * 4);
  }
  SDL_FreeSurface(s);
  return true;
}

}  // namespace tarvix::platform
