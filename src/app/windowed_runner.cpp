#include "app/windowed_runner.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <ostream>

#include "app/script.h"
#include "app/state_dump.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/slot.h"
#include "controller/tarvix.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/storage/atomic_file.h"
#include "platform/widgets/camera.h"

namespace tarvix::app {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using platform::SdlBackend;
using platform::Vec2;
using platform::Vec3;

constexpr double kEpsilon = 1e-9;

std::string NoWindowLine(const std::string& why) {
  return "tarvix: no window can open (" + why +
         "); play without one: tarvix --headless, or watch the autoplay bot: tarvix --headless --autoplay --games 3\n";
}

// Runs a script's commands when their time comes, as the headless runner does.
class ScriptPlayer {
 public:
  ScriptPlayer(Script script, GameHost& host, SdlBackend& backend, std::ostream& err)
      : script_(std::move(script)), host_(host), backend_(backend), err_(err) {}

  bool Done() const { return next_ >= script_.commands.size() && !drag_; }

  // Before a frame: whatever is due. False when a command failed.
  bool Step(double now) {
    if (drag_) AdvanceDrag();
    while (!drag_ && next_ < script_.commands.size() && script_.commands[next_].time <= now + kEpsilon) {
      if (!Execute(script_.commands[next_++])) return false;
      if (drag_) AdvanceDrag();
    }
    return true;
  }

  bool WriteDump(const std::string& file) {
    std::string error;
    if (platform::WriteFileAtomically(file, DumpState(host_), &error)) return true;
    err_ << "tarvix: " << file << ": cannot write the dump: " << error << "\n";
    return false;
  }

 private:
  // A `drag`: press the hand block, wait until it follows, glide over a few frames, release.
  struct Drag {
    enum class Phase { Press, WaitFollow, Move, Release, Done };
    Phase phase = Phase::Press;
    int slot = 0;
    Vec3 target{};
    Vec3 from{};
    int step = 0;
    int waited = 0;
  };
  static constexpr int kMoveSteps = 6;
  static constexpr int kMaxWaitFrames = 60;

  platform::Engine& Engine() { return host_.GetEngine(); }

  void Pointer(InputEventType type, Vec3 world) {
    const platform::Camera* camera = Engine().MainCamera();
    const Vec2 screen = camera ? camera->WorldToScreen(world, backend_.Screen()) : Vec2{world.x, world.y};
    backend_.Push(InputEvent{type, screen});
  }

  Vec3 PointerWorld() {
    const platform::Camera* camera = Engine().MainCamera();
    const Vec2 p = Engine().GetInput().PointerPosition();
    return camera ? camera->ScreenToWorld(p, backend_.Screen()) : Vec3{p.x, p.y, 0};
  }

  BlockParent* HandBlock(int slot) {
    Tarvix* t = host_.Controller();
    if (!t || !t->currentBlockList || static_cast<std::size_t>(slot) >= t->currentBlockList->size()) return nullptr;
    platform::SceneObject* dealt = (*t->currentBlockList)[static_cast<std::size_t>(slot)].Get();
    return dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
  }

  bool Execute(const ScriptCommand& c) {
    const auto& n = c.numbers;
    auto at = [&](std::size_t i) { return Vec3{float(n[i]), float(n[i + 1]), 0}; };
    if (c.verb == "down") Pointer(InputEventType::PointerDown, at(0));
    if (c.verb == "move") Pointer(InputEventType::PointerMove, at(0));
    if (c.verb == "up") Pointer(InputEventType::PointerUp, at(0));
    if (c.verb == "back") backend_.Push({InputEventType::BackKey, {}});
    if (c.verb == "pause") backend_.Push({InputEventType::AppPause, {}});
    if (c.verb == "resume") backend_.Push({InputEventType::AppResume, {}});
    if (c.verb == "dump") return WriteDump(c.args[0]);
    if (c.verb == "drag") {
      Drag d;
      d.slot = static_cast<int>(n[0]);
      const BlockParent* block = HandBlock(d.slot);
      d.target = at(1) - Vec3{0, block ? block->yPosOffset : 2.0f, 0};
      drag_ = d;
    }
    if (c.verb == "click") {
      const std::string field = c.args[0];
      Engine().QueueInputAction([this, field] { Click(field); });
    }
    if (c.verb == "fill") {
      const int x = int(n[0]), y = int(n[1]), w = int(n[2]), h = int(n[3]);
      Engine().QueueInputAction([this, x, y, w, h] { Fill(x, y, w, h); });
    }
    return true;
  }

  void Click(const std::string& field) {
    Tarvix* t = host_.Controller();
    if (!t) return;
    const std::pair<const char*, platform::Button*> buttons[] = {
        {"playButton", t->playButton.Get()},       {"restartButton", t->restartButton.Get()},
        {"homeButton", t->homeButton.Get()},       {"soundButton", t->soundButton.Get()},
        {"infoButton", t->infoButton.Get()},       {"tutorialButton", t->tutorialButton.Get()},
        {"resumeButton", t->ResumeButton().Get()}, {"homeFromPauseButton", t->HomeFromPauseButton().Get()}};
    for (const auto& [name, button] : buttons) {
      if (field == name && button) button->Click();
    }
  }

  // Puzzle set-up: occupied cells carry real units, which clear like any other.
  void Fill(int x, int y, int w, int h) {
    Tarvix* t = host_.Controller();
    if (!t || t->gameSlots.size() < static_cast<std::size_t>(kBoardSize)) return;
    platform::Scene& scene = Engine().GetScene();
    platform::SceneObject* holder = scene.CreateObject("Filler", t->grid.Get());
    t->allBlocks.emplace_back(holder);
    const platform::Sprite* sprite = t->ColourSprites.empty() ? nullptr : t->ColourSprites.front();
    for (int cx = x; cx < x + w; ++cx) {
      for (int cy = y; cy < y + h; ++cy) {
        platform::SceneObject* unit = scene.CreateObject("Unit", holder);
        unit->SetWorldPosition({float(cx), float(cy), 0});
        auto* renderer = unit->AddComponent<platform::SpriteRenderer>();
        renderer->sprite = sprite;
        renderer->sortingOrder = 5;
        Slot* s = t->gameSlots[static_cast<std::size_t>(cx)].slots[static_cast<std::size_t>(cy)];
        s->empty = false;
        s->blockUnit = unit->AddComponent<BlockUnit>();
      }
    }
  }

  void AdvanceDrag() {
    Drag& d = *drag_;
    BlockParent* block = HandBlock(d.slot);
    switch (d.phase) {
      case Drag::Phase::Press:
        if (!block) {
          err_ << "tarvix: drag: block slot " << d.slot << " holds no block\n";
          drag_.reset();
          return;
        }
        Pointer(InputEventType::PointerDown, block->Object().WorldPosition());
        d.phase = Drag::Phase::WaitFollow;
        return;
      case Drag::Phase::WaitFollow:
        if (block && !block->draggable && ++d.waited <= kMaxWaitFrames) return;
        d.phase = Drag::Phase::Move;
        d.from = PointerWorld();
        [[fallthrough]];
      case Drag::Phase::Move:
        ++d.step;
        Pointer(InputEventType::PointerMove, d.from + (d.target - d.from) * (float(d.step) / kMoveSteps));
        if (d.step >= kMoveSteps) d.phase = Drag::Phase::Release;
        return;
      case Drag::Phase::Release:
        Pointer(InputEventType::PointerUp, d.target);
        d.phase = Drag::Phase::Done;
        return;
      case Drag::Phase::Done: drag_.reset(); return;
    }
  }

  Script script_;
  std::size_t next_ = 0;
  std::optional<Drag> drag_;
  GameHost& host_;
  SdlBackend& backend_;
  std::ostream& err_;
};

}  // namespace

std::optional<platform::ScreenSize> ParseWindowSize(std::string_view text) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  auto whole = [](std::string_view s) -> std::optional<int> {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v <= 0 || v > 16384) return std::nullopt;
    return v;
  };
  const std::optional<int> w = whole(text.substr(0, x)), h = whole(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return platform::ScreenSize{*w, *h};
}

int RunWindowed(const WindowedOptions& options, std::ostream& out, std::ostream& err) {
  const bool picture = !options.screenshotFile.empty();
  if (SdlBackend::NoDisplay()) {
    if (!picture) {
      err << NoWindowLine("DISPLAY and WAYLAND_DISPLAY are unset and SDL_VIDEODRIVER names no driver");
      return 1;
    }
    SdlBackend::UseOffscreenVideo();
  }
  if (picture) SdlBackend::UseSilentAudio();  // a picture run makes no noise

  Script script;
  if (!options.run.scriptFile.empty()) {
    ScriptError error;
    std::optional<Script> loaded = LoadScript(options.run.scriptFile, error);
    if (!loaded) {
      err << "tarvix: " << error.message << "\n";
      return 2;
    }
    script = std::move(*loaded);
    std::stable_sort(script.commands.begin(), script.commands.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
  }

  // Every file the run will write needs a folder to go to: found out before anything runs.
  std::vector<std::pair<std::string, std::string>> outputs;  // file, what names it
  if (picture) outputs.emplace_back(options.screenshotFile, "the screenshot");
  if (!options.run.dumpFile.empty()) outputs.emplace_back(options.run.dumpFile, "the dump");
  for (const ScriptCommand& c : script.commands) {
    if (c.verb == "dump")
      outputs.emplace_back(c.args[0], options.run.scriptFile + ":" + std::to_string(c.line) + ": the dump");
  }
  for (const auto& [file, what] : outputs) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::absolute(file).parent_path(), ec)) {
      err << "tarvix: " << file << ": no such folder for " << what << "\n";
      return 2;
    }
  }

  platform::SdlOptions sdl;
  sdl.window = options.window;
  sdl.platform = options.run.platform;
  sdl.softwareRenderer = picture;
  sdl.fixedStep = picture;
  std::string error;
  std::unique_ptr<SdlBackend> backend = SdlBackend::Open(sdl, error);
  if (!backend) {
    err << NoWindowLine(error);
    return 1;
  }
  GameHost host(*backend, options.run.host);
  backend->Attach(host.GetEngine());
  if (!host.Boot(error)) {
    err << "tarvix: " << error << "\n";
    return 1;
  }
  platform::Engine& engine = host.GetEngine();
  ScriptPlayer player(std::move(script), host, *backend, err);
  for (;;) {
    const double now = backend->Now();
    if (options.run.runFor && now > *options.run.runFor + kEpsilon) break;
    if (picture && !options.run.runFor && player.Done() && engine.GetTime().frameCount > 0) break;
    if (!player.Step(now)) return 2;
    engine.RunFrame();
    if (engine.QuitRequested()) break;
  }
  if (picture) {
    platform::PixelImage image;
    error.clear();
    if (!backend->Capture(engine, image)) error = "the frame could not be read back";
    if (!error.empty() || !platform::SavePng(image, options.screenshotFile, error)) {
      err << "tarvix: " << options.screenshotFile << ": cannot save the screenshot: " << error << "\n";
      return 2;
    }
    out << "tarvix: " << options.screenshotFile << ": " << image.width << " x " << image.height << " at "
        << engine.GetTime().realtimeSinceStartup << " s\n";
  }
  if (!options.run.dumpFile.empty() && !player.WriteDump(options.run.dumpFile)) return 2;
  return 0;
}

}  // namespace tarvix::app
