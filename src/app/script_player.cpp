/*
 * Carries out a script's commands against a running game, frame by frame. Step takes the commands
 * that are due: pointer and key commands become input events, clicks and fills are queued for the
 * engine's input phase, and dumps are written at once. A drag spans many frames, so it is kept as
 * a small state machine, and no further command runs until it is over. The free functions prepare
 * a run by sorting the script and checking where its dumps will go.
 */
#include "app/script_player.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "app/game_host.h"
#include "app/pointer_reach.h"
#include "app/state_dump.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/slot.h"
#include "controller/game_control.h"
#include "controller/game_view.h"
#include "platform/storage/atomic_file.h"
#include "platform/widgets/camera.h"
#include "platform/widgets/ui.h"

namespace tarvix::app {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using platform::Vec2;
using platform::Vec3;

// Slack for a clock added up from frame steps: a command at 0.3 is still due when the sum comes to
// 0.29999999999, and does not slip a frame.
constexpr double kEpsilon = 1e-9;
constexpr int kMoveSteps = 6;
// The longest a pressed block is waited for before the drag goes on without it.
constexpr int kMaxWaitFrames = 60;

}  // namespace

// The game's own fields are asked first, so a name found in both gives the game's button. Null
// when neither has it.
platform::Button* ButtonOf(GameHost& host, std::string_view field) {
  const GameView game = host.View();
  platform::Button* button = game ? game.ButtonField(field) : nullptr;
  if (!button && host.Records()) button = host.Records()->ButtonNamed(field);
  return button;
}

std::optional<Script> LoadScriptInTimeOrder(const std::string& file, std::ostream& err) {
  ScriptError error;
  std::optional<Script> script = LoadScript(file, error);
  if (!script) {
    err << "tarvix: " << error.message << "\n";
    return std::nullopt;
  }
  // The sort must be stable: a `down` and an `up` written for the same second have to keep their
  // order in the file.
  std::stable_sort(script->commands.begin(), script->commands.end(),
                   [](const ScriptCommand& a, const ScriptCommand& b) { return a.time < b.time; });
  return script;
}

std::vector<std::pair<std::string, std::string>> DumpOutputs(const Script& script, const std::string& scriptFile,
                                                             const std::string& dumpFile) {
  std::vector<std::pair<std::string, std::string>> outputs;
  if (!dumpFile.empty()) outputs.emplace_back(dumpFile, "the dump");
  for (const ScriptCommand& c : script.commands) {
    // args[0] exists because the parser lets `dump` through only with exactly one argument.
    if (c.verb == "dump") outputs.emplace_back(c.args[0], scriptFile + ":" + std::to_string(c.line) + ": the dump");
  }
  return outputs;
}

bool CheckOutputFolders(const std::vector<std::pair<std::string, std::string>>& outputs, std::ostream& err) {
  for (const auto& [file, what] : outputs) {
    std::error_code ec;
    // Made absolute first, since a bare name such as "out.txt" has an empty parent path; this way
    // it is looked for in the current folder.
    if (!std::filesystem::is_directory(std::filesystem::absolute(file).parent_path(), ec)) {
      err << "tarvix: " << file << ": no such folder for " << what << "\n";
      return false;
    }
    // A dump replaces a regular file or makes a new one, nothing else (see WriteFileAtomically).
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      const char* kind = std::filesystem::is_symlink(status)     ? "a symbolic link"
                         : std::filesystem::is_directory(status) ? "a folder"
                                                                 : "a device or another special file";
      err << "tarvix: " << file << ": is " << kind << ", not a regular file; " << what << " would replace it\n";
      return false;
    }
  }
  return true;
}

ScriptPlayer::ScriptPlayer(Script script, GameHost& host, PushEvent push, std::ostream& err)
    : script_(std::move(script)), host_(host), push_(std::move(push)), err_(err) {}

// A drag under way moves first, by one phase step. If that ends it, due commands run in this same
// call. Commands whose time passes during a drag are held back, not dropped, and run in order once
// it is over. A drag begun in the loop gets its press at once; if its slot is empty it ends there
// and the loop goes on.
bool ScriptPlayer::Step(double now) {
  if (drag_) AdvanceDrag();
  while (!drag_ && next_ < script_.commands.size() && script_.commands[next_].time <= now + kEpsilon) {
    if (!Execute(script_.commands[next_++])) return false;
    if (drag_) AdvanceDrag();
  }
  return true;
}

bool ScriptPlayer::WriteDump(const std::string& file) {
  std::string error;
  if (platform::WriteFileAtomically(file, DumpState(host_), &error)) return true;
  err_ << "tarvix: " << file << ": cannot write the dump: " << error << "\n";
  return false;
}

void ScriptPlayer::Pointer(InputEventType type, Vec3 world) {
  push_(InputEvent{type, ScreenPointOf(host_.GetEngine(), world)});
}

void ScriptPlayer::Report(int line, const std::string& what) {
  const std::string text = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + what;
  err_ << "tarvix: " << text << "\n";
  host_.GetEngine().GetLog().Info(text);
}

// Turns the engine's pointer position back into world coordinates; with no camera the screen
// position is used as it is.
Vec3 ScriptPlayer::PointerWorld() const {
  platform::Engine& engine = host_.GetEngine();
  const platform::Camera* camera = engine.MainCamera();
  const Vec2 p = engine.GetInput().PointerPosition();
  return camera ? camera->ScreenToWorld(p, engine.Screen()) : Vec3{p.x, p.y, 0};
}

BlockParent* ScriptPlayer::HandBlock(int slot) const {
  const GameView game = host_.View();
  if (!game) return nullptr;
  const auto& hand = game.Session().currentBlockList;
  // A negative slot turns into a huge unsigned value and fails the same test as one past the end.
  if (!hand || static_cast<std::size_t>(slot) >= hand->size()) return nullptr;
  platform::SceneObject* dealt = (*hand)[static_cast<std::size_t>(slot)].Get();
  return dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
}

// Relies on the parser's checks for argument counts and ranges. A command fails, which makes Step
// return false, when a dump cannot be written or a fill names an unknown colour; a click or drag
// that comes to nothing is only reported.
bool ScriptPlayer::Execute(const ScriptCommand& c) {
  const auto& n = c.numbers;
  auto at = [&](std::size_t i) { return Vec3{float(n[i]), float(n[i + 1]), 0}; };
  if (c.verb == "down") Pointer(InputEventType::PointerDown, at(0));
  if (c.verb == "move") Pointer(InputEventType::PointerMove, at(0));
  if (c.verb == "up") Pointer(InputEventType::PointerUp, at(0));
  if (c.verb == "back") push_({InputEventType::BackKey, {}});
  if (c.verb == "pause") push_({InputEventType::AppPause, {}});
  if (c.verb == "resume") push_({InputEventType::AppResume, {}});
  // Written straight away, so input pushed just before it in the same Step is not in the dump yet.
  if (c.verb == "dump") return WriteDump(c.args[0]);
  if (c.verb == "drag") StartDrag(int(n[0]), int(n[1]), int(n[2]), c.line);
  if (c.verb == "click") Click(c.args[0], c.line);
  if (c.verb == "fill") {
    const int x = int(n[0]), y = int(n[1]), w = int(n[2]), h = int(n[3]);
    // The colour is one of the game's block colours, by name; the first when none is given.
    const platform::Sprite* colour = nullptr;
    if (const GameView game = host_.View()) {
      const auto& colours = game.ColourSprites();
      if (!colours.empty()) colour = colours.front();
      if (c.args.size() > 4) {
        // Cleared before the search so that an unknown name is noticed and does not fall back to
        // the first colour. The names are gathered on the way for the message.
        colour = nullptr;
        std::string names;
        for (const platform::Sprite* sprite : colours) {
          if (!sprite) continue;
          if (sprite->name == c.args[4]) colour = sprite;
          names += (names.empty() ? "" : ", ") + sprite->name;
        }
        if (!colour) {
          err_ << "tarvix: line " << c.line << ": fill: no block colour " << QuoteWord(c.args[4])
               << " (" << names << ")\n";
          return false;
        }
      }
    }
    // The controller is looked up when the action runs and not now; with no game at that time the
    // fill does nothing.
    host_.GetEngine().QueueInputAction([this, x, y, w, h, colour] {
      if (Tarvix* game = host_.Controller()) FillCells(*game, x, y, w, h, colour);
    });
  }
  return true;
}

void ScriptPlayer::StartDrag(int slot, int cellX, int cellY, int line) {
  Drag d;
  d.slot = slot;
  d.line = line;
  const BlockParent* block = HandBlock(slot);
  // The block is held yPosOffset above the pointer.
  d.target = {float(cellX), float(cellY) - (block ? block->yPosOffset : 2.0f), 0};
  drag_ = d;
}

void ScriptPlayer::Click(const std::string& field, int line) {
  // The field and line are captured by value because the action runs after this call has returned.
  host_.GetEngine().QueueInputAction([this, field, line] {
    // Looked at in the input phase that presses it, after the frame's pointer
    // events: what a tap at the button's middle would reach now. The press
    // itself is the button's own, so that a pointer the script holds elsewhere
    // stays held (a second finger).
    platform::Button* button = ButtonOf(host_, field);
    const TapCheck check = CheckTap(host_.GetEngine(), button);
    if (check.problem.empty() && button->Click()) return;
    const std::string why = check.problem.empty() ? "it does not take taps now" : check.problem;
    Report(line, "click " + field + ": not pressed: " + why);
  });
}

bool ScriptPlayer::CanClick(const std::string& field) const {
  return CheckTap(host_.GetEngine(), ButtonOf(host_, field)).problem.empty();
}

// Does one phase step a frame. Without waiting, a drag takes nine calls: the press in the first,
// six moves in the second to seventh, the release in the eighth and the clearing in the ninth. The
// block is looked up afresh in each call, as the hand may have changed.
void ScriptPlayer::AdvanceDrag() {
  if (!drag_) return;
  Drag& d = *drag_;
  BlockParent* block = HandBlock(d.slot);
  switch (d.phase) {
    case Drag::Phase::Press: {
      if (!block) {
        Report(d.line, "drag " + std::to_string(d.slot) + ": block slot " + std::to_string(d.slot) + " holds no block");
        drag_.reset();
        return;
      }
      const Vec2 at = ScreenPointOf(host_.GetEngine(), block->Object().WorldPosition());
      if (const std::string cover = InterfaceOver(host_.GetEngine(), at); !cover.empty()) {
        // A finger there presses what covers the block: the drag goes on, and lands nowhere.
        Report(d.line, "drag " + std::to_string(d.slot) + ": the block is not picked up: it is covered by " + cover);
        // Uses up the wait beforehand: the next call counts to 61, past the limit of 60, and
        // begins to move unless the block follows after all.
        d.waited = kMaxWaitFrames;
      }
      push_(InputEvent{InputEventType::PointerDown, at});
      d.phase = Drag::Phase::WaitFollow;
      return;
    }
    case Drag::Phase::WaitFollow:
      // Stays here while the block does not follow yet. The drag goes on once it follows, is gone
      // from the hand, or has been waited for 60 frames.
      if (block && !block->draggable && ++d.waited <= kMaxWaitFrames) return;
      d.phase = Drag::Phase::Move;
      // Taken once, when the move begins, so the glide starts from where the pointer really is.
      d.from = PointerWorld();
      [[fallthrough]];
    case Drag::Phase::Move:
      ++d.step;
      // An even glide: from x = 1 to x = 7 the six moves go to 2, 3, 4, 5, 6 and 7, the last
      // exactly on the target.
      Pointer(InputEventType::PointerMove, d.from + (d.target - d.from) * (float(d.step) / kMoveSteps));
      if (d.step >= kMoveSteps) d.phase = Drag::Phase::Release;
      return;
    case Drag::Phase::Release:
      Pointer(InputEventType::PointerUp, d.target);
      d.phase = Drag::Phase::Done;
      return;
    // The drag is kept one frame past its release, so the next command, a dump for instance, runs
    // only after a frame has had the release as input.
    case Drag::Phase::Done: drag_.reset(); return;
  }
}

}  // namespace tarvix::app
