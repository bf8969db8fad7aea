#include "app/headless_runner.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "app/autoplay.h"
#include "app/script.h"
#include "app/state_dump.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/slot.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/storage/atomic_file.h"
#include "platform/widgets/camera.h"

namespace tarvix::app {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using platform::Vec2;
using platform::Vec3;

constexpr double kEpsilon = 1e-9;

// A `drag` in progress: press the hand block, wait until it follows the
// pointer, glide the pointer over a few frames, release.
struct DragMacro {
  enum class Phase { Press, WaitFollow, Move, Release, Done };
  Phase phase = Phase::Press;
  int slot = 0;
  Vec3 target{};   // pointer target in world space
  Vec3 from{};
  int step = 0;
  int waited = 0;
  static constexpr int kMoveSteps = 6;
  static constexpr int kMaxWaitFrames = 60;
};

class Runner {
 public:
  Runner(const RunnerOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err), backend_({}, options.platform), host_(backend_, options.host) {}

  int Run() {
    Script script;
    if (!options_.scriptFile.empty()) {
      ScriptError error;
      std::optional<Script> loaded = LoadScript(options_.scriptFile, error);
      if (!loaded) {
        err_ << "tarvix: " << error.message << "\n";
        return 2;
      }
      script = std::move(*loaded);
      std::stable_sort(script.commands.begin(), script.commands.end(),
                       [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
    }
    // Every file the run will write must have a folder to go to: found out now,
    // before anything runs.
    std::vector<std::pair<std::string, int>> dumps;
    if (!options_.dumpFile.empty()) dumps.emplace_back(options_.dumpFile, 0);
    for (const ScriptCommand& c : script.commands) {
      if (c.verb == "dump") dumps.emplace_back(c.args[0], c.line);
    }
    for (const auto& [file, line] : dumps) {
      const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
      std::error_code ec;
      if (!std::filesystem::is_directory(folder, ec)) {
        err_ << "tarvix: " << (line ? options_.scriptFile + ":" + std::to_string(line) + ": " : std::string())
             << file << ": no such folder for the dump\n";
        return 2;
      }
    }
    std::string error;
    if (!host_.Boot(error)) {
      err_ << "tarvix: " << error << "\n";
      return 1;
    }
    platform::Engine& engine = host_.GetEngine();
    std::size_t next = 0;
    std::optional<Autoplayer> bot;
    if (options_.autoplayGames > 0) bot.emplace(options_.autoplayGames);
    std::size_t reported = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    // A bot game that runs past this much game clock is stuck: stop rather than spin.
    const double botLimit = 1800.0 * std::max(1, options_.autoplayGames);
    for (;;) {
      const double now = backend_.Now();
      if (options_.runFor && now > *options_.runFor + kEpsilon) break;
      if (!bot && !options_.runFor && next >= script.commands.size() && !drag_ && engine.GetTime().frameCount > 0) break;
      if (bot && now > botLimit) {
        err_ << "tarvix: autoplay stopped after " << now << " s of game clock without finishing\n";
        break;
      }
      if (drag_) AdvanceDrag();
      if (bot && !drag_ && host_.Controller() && engine.GetTime().frameCount > 0) {
        const Autoplayer::Action action = bot->Next(*host_.Controller());
        for (; reported < bot->Results().size(); ++reported) {
          const GameResult& r = bot->Results()[reported];
          out_ << "game " << reported + 1 << ": score " << r.score << ", drops " << r.drops << ", lines " << r.lines
               << "\n";
        }
        if (action.kind == Autoplayer::Action::Kind::Finished) break;
        if (action.kind == Autoplayer::Action::Kind::Click) {
          const std::string field = action.field;
          engine.QueueInputAction([this, field] { Click(field); });
        } else if (action.kind == Autoplayer::Action::Kind::Drag) {
          StartDrag(action.slot, action.x, action.y);
          AdvanceDrag();
        }
      }
      while (!drag_ && next < script.commands.size() && script.commands[next].time <= now + kEpsilon) {
        if (!Execute(script.commands[next])) return 2;
        ++next;
        if (drag_) AdvanceDrag();
      }
      engine.RunFrame();
      if (engine.QuitRequested()) {
        out_ << "tarvix: the game quit at " << engine.GetTime().realtimeSinceStartup << " s\n";
        break;
      }
    }
    if (bot) PrintSummary(*bot, std::chrono::steady_clock::now() - wallStart);
    if (!options_.dumpFile.empty() && !WriteDump(options_.dumpFile)) return 2;
    return 0;
  }

  void PrintSummary(const Autoplayer& bot, std::chrono::steady_clock::duration wall) {
    const auto& results = bot.Results();
    double total = 0;
    int best = 0;
    for (const GameResult& r : results) {
      total += r.score;
      best = std::max(best, r.score);
    }
    const double seconds = std::chrono::duration<double>(wall).count();
    const auto frames = host_.GetEngine().GetTime().frameCount;
    out_ << std::fixed << std::setprecision(1) << "summary: games " << results.size() << ", mean score "
         << (results.empty() ? 0.0 : total / double(results.size())) << ", best score " << best << ", frames "
         << frames << ", frames per second " << (seconds > 0 ? double(frames) / seconds : 0.0) << ", games per second "
         << std::setprecision(2) << (seconds > 0 ? double(results.size()) / seconds : 0.0) << "\n";
  }

  void StartDrag(int slot, int cx, int cy) {
    DragMacro d;
    d.slot = slot;
    BlockParent* block = HandBlock(slot);
    const float offset = block ? block->yPosOffset : 2.0f;
    d.target = {float(cx), float(cy) - offset, 0};
    drag_ = d;
  }

 private:
  platform::Camera* Camera() { return host_.GetEngine().MainCamera(); }

  Vec2 ToScreen(Vec3 world) {
    platform::Camera* camera = Camera();
    return camera ? camera->WorldToScreen(world, backend_.Screen()) : Vec2{world.x, world.y};
  }

  Vec3 PointerWorld() {
    platform::Camera* camera = Camera();
    const Vec2 p = host_.GetEngine().GetInput().PointerPosition();
    return camera ? camera->ScreenToWorld(p, backend_.Screen()) : Vec3{p.x, p.y, 0};
  }

  void Pointer(InputEventType type, Vec3 world) { backend_.Push(InputEvent{type, ToScreen(world)}); }

  bool WriteDump(const std::string& file) {
    std::string error;
    if (!platform::WriteFileAtomically(file, DumpState(host_), &error)) {
      err_ << "tarvix: " << file << ": cannot write the dump: " << error << "\n";
      return false;
    }
    return true;
  }

  BlockParent* HandBlock(int slot) {
    Tarvix* t = host_.Controller();
    if (!t || !t->currentBlockList || static_cast<std::size_t>(slot) >= t->currentBlockList->size()) return nullptr;
    platform::SceneObject* dealt = (*t->currentBlockList)[static_cast<std::size_t>(slot)].Get();
    return dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
  }

  bool Execute(const ScriptCommand& c) {
    platform::Engine& engine = host_.GetEngine();
    const auto& n = c.numbers;
    if (c.verb == "down") {
      Pointer(InputEventType::PointerDown, {float(n[0]), float(n[1]), 0});
    } else if (c.verb == "move") {
      Pointer(InputEventType::PointerMove, {float(n[0]), float(n[1]), 0});
    } else if (c.verb == "up") {
      Pointer(InputEventType::PointerUp, {float(n[0]), float(n[1]), 0});
    } else if (c.verb == "drag") {
      StartDrag(static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]));
    } else if (c.verb == "click") {
      const std::string field = c.args[0];
      engine.QueueInputAction([this, field] { Click(field); });
    } else if (c.verb == "back") {
      backend_.Push(InputEvent{InputEventType::BackKey, {}});
    } else if (c.verb == "pause") {
      backend_.Push(InputEvent{InputEventType::AppPause, {}});
    } else if (c.verb == "resume") {
      backend_.Push(InputEvent{InputEventType::AppResume, {}});
    } else if (c.verb == "fill") {
      const int x = int(n[0]), y = int(n[1]), w = int(n[2]), h = int(n[3]);
      engine.QueueInputAction([this, x, y, w, h] { Fill(x, y, w, h); });
    } else if (c.verb == "dump") {
      return WriteDump(c.args[0]);
    }
    return true;
  }

  void Click(const std::string& field) {
    Tarvix* t = host_.Controller();
    if (!t) return;
    platform::Button* button = nullptr;
    if (field == "playButton") button = t->playButton.Get();
    if (field == "restartButton") button = t->restartButton.Get();
    if (field == "homeButton") button = t->homeButton.Get();
    if (field == "soundButton") button = t->soundButton.Get();
    if (field == "infoButton") button = t->infoButton.Get();
    if (field == "tutorialButton") button = t->tutorialButton.Get();
    if (field == "resumeButton") button = t->ResumeButton().Get();
    if (field == "homeFromPauseButton") button = t->HomeFromPauseButton().Get();
    if (button) button->Click();
  }

  // Puzzle set-up: occupied cells carry real units, which clear like any other
  // and go with the blocks when the board is reset.
  void Fill(int x, int y, int w, int h) {
    Tarvix* t = host_.Controller();
    if (!t || t->gameSlots.size() < static_cast<std::size_t>(kBoardSize)) return;
    platform::Scene& scene = host_.GetEngine().GetScene();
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
        auto* u = unit->AddComponent<BlockUnit>();
        Slot* s = t->gameSlots[static_cast<std::size_t>(cx)].slots[static_cast<std::size_t>(cy)];
        s->empty = false;
        s->blockUnit = u;
      }
    }
  }

  void AdvanceDrag() {
    DragMacro& d = *drag_;
    BlockParent* block = HandBlock(d.slot);
    switch (d.phase) {
      case DragMacro::Phase::Press:
        if (!block) {
          err_ << "tarvix: drag: block slot " << d.slot << " holds no block\n";
          drag_.reset();
          return;
        }
        Pointer(InputEventType::PointerDown, block->Object().WorldPosition());
        d.phase = DragMacro::Phase::WaitFollow;
        return;
      case DragMacro::Phase::WaitFollow:
        if ((block && block->draggable) || ++d.waited > DragMacro::kMaxWaitFrames || !block) {
          d.phase = DragMacro::Phase::Move;
          d.from = PointerWorld();
          d.step = 0;
        } else {
          return;
        }
        [[fallthrough]];
      case DragMacro::Phase::Move: {
        ++d.step;
        const float t = float(d.step) / float(DragMacro::kMoveSteps);
        Pointer(InputEventType::PointerMove, d.from + (d.target - d.from) * t);
        if (d.step >= DragMacro::kMoveSteps) d.phase = DragMacro::Phase::Release;
        return;
      }
      case DragMacro::Phase::Release:
        Pointer(InputEventType::PointerUp, d.target);
        d.phase = DragMacro::Phase::Done;
        return;
      case DragMacro::Phase::Done: drag_.reset(); return;
    }
  }

  const RunnerOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  platform::HeadlessBackend backend_;
  GameHost host_;
  std::optional<DragMacro> drag_;
};

}  // namespace

int RunHeadless(const RunnerOptions& options, std::ostream& out, std::ostream& err) {
  return Runner(options, out, err).Run();
}

}  // namespace tarvix::app
