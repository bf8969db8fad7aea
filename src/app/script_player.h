// Plays an input script into a running game, as both runners do: each command
// in the first frame whose time is at or past its seconds, pointer input through
// the backend's event queue like a player's. Also what the autoplay bot drives.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/script.h"
#include "platform/core/assets.h"
#include "platform/core/input.h"
#include "platform/core/math.h"

namespace tarvix {
class BlockParent;
namespace platform {
class Button;
}
}

namespace tarvix::app {

class GameHost;

// The button a script's `click FIELD` presses: the game's own, or one of its records' screens.
platform::Button* ButtonOf(GameHost& host, std::string_view field);

// Reads a script and puts its commands in time order; nullopt after writing the error to `err`.
std::optional<Script> LoadScriptInTimeOrder(const std::string& file, std::ostream& err);

// Every file a run will write needs a folder: checked before anything runs.
// `outputs` pairs a file with what names it in a message. False after writing the error.
bool CheckOutputFolders(const std::vector<std::pair<std::string, std::string>>& outputs, std::ostream& err);
// The dump files of a run: --dump and the script's dump commands.
std::vector<std::pair<std::string, std::string>> DumpOutputs(const Script& script, const std::string& scriptFile,
                                                             const std::string& dumpFile);

class ScriptPlayer {
 public:
  using PushEvent = std::function<void(const platform::InputEvent&)>;

  ScriptPlayer(Script script, GameHost& host, PushEvent push, std::ostream& err);

  // No command left and no drag in progress.
  bool Done() const { return next_ >= script_.commands.size() && !drag_; }
  bool Dragging() const { return drag_.has_value(); }

  // Before a frame: goes on with a drag and runs whatever commands are due.
  // False when a command failed (a dump could not be written).
  bool Step(double now);

  // `drag SLOT CX CY`: press the hand block of the slot, wait until it follows
  // the pointer, glide so that its own position is over the cell, release.
  void StartDrag(int slot, int cellX, int cellY, int line = 0);
  // Advances a drag by one frame's worth of pointer input.
  void AdvanceDrag();
  // Presses the button held by a controller field in the next frame's input
  // phase, as a tap at its middle would: a button that is hidden, or covered by
  // something drawn over it, is not pressed, which is said on the error stream
  // and in the game's log (`line` names the script line, 0 for none).
  void Click(const std::string& field, int line = 0);
  // Whether a tap would press that button now.
  bool CanClick(const std::string& field) const;
  bool WriteDump(const std::string& file);

 private:
  struct Drag {
    enum class Phase { Press, WaitFollow, Move, Release, Done };
    Phase phase = Phase::Press;
    int slot = 0;
    platform::Vec3 target{};  // pointer target, world
    platform::Vec3 from{};
    int step = 0;
    int waited = 0;
    int line = 0;  // the script line, 0 for the bot's
  };

  bool Execute(const ScriptCommand& command);
  void Pointer(platform::InputEventType type, platform::Vec3 world);
  platform::Vec3 PointerWorld() const;
  BlockParent* HandBlock(int slot) const;
  // A script command that did not do what it says, on the error stream and in the game's log.
  void Report(int line, const std::string& what);

  Script script_;
  std::size_t next_ = 0;
  std::optional<Drag> drag_;
  GameHost& host_;
  PushEvent push_;
  std::ostream& err_;
};

}  // namespace tarvix::app
