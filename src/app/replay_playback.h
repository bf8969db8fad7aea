// Plays a replay into a freshly started game: once the game is ready it is set
// to the position, the random state and the game values the recording began
// with, then each recorded event is given to it in the frame it came in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "controller/game_record/replay.h"
#include "platform/core/input.h"

namespace tarvix::app {

class GameHost;

// Reads and checks a replay file; nullopt, with a message a player can read,
// for a file that cannot be read, is damaged or comes from another game version.
std::optional<record::Replay> LoadReplay(const std::string& file, std::string& error);

class ReplayPlayback {
 public:
  using PushEvent = std::function<void(const platform::InputEvent&)>;

  explicit ReplayPlayback(record::Replay replay) : replay_(std::move(replay)) {}

  // Before each frame. While paused the replay's clock stands still.
  void BeforeFrame(GameHost& host, const PushEvent& push);
  bool Started() const { return phase_ == Phase::Playing || phase_ == Phase::Ended; }
  bool Ended() const { return phase_ == Phase::Ended; }
  // Frames before the game came to the replay's start.
  std::uint64_t WaitedFrames() const { return waited_; }
  // 0 to 1: how much of the replay has been played.
  double Progress() const;
  // Checks the game against the recorded outcome: empty when it ended as
  // recorded, otherwise what differs.
  std::string Difference(GameHost& host) const;
  const record::Replay& Replay() const { return replay_; }

  bool paused = false;

 private:
  enum class Phase { Waiting, Restoring, Playing, Ended };
  void Start(GameHost& host);

  record::Replay replay_;
  Phase phase_ = Phase::Waiting;
  std::uint64_t frame_ = 0;  // the replay's frame to play next
  std::size_t next_ = 0;     // the next event
  std::uint64_t waited_ = 0;
  int ready_ = 0;
};

}  // namespace tarvix::app
