// The engine's log: information and error lines. The history keeps the latest
// lines (a bounded ring, so an all-day session runs in flat memory) and counts
// the ones it let go; the developer console holds the lines since it was last
// cleared, bounded the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace tarvix::platform {

enum class LogLevel { Info, Error };

struct LogLine {
  double time = 0.0;  // real time since launch
  LogLevel level = LogLevel::Info;
  std::string text;
};

class Log {
 public:
  // A few minutes of play writes some hundred lines; this keeps well over an
  // hour's worth of them.
  static constexpr std::size_t kDefaultCapacity = 2000;

  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  void Write(LogLevel level, std::string_view text);

  // Empties the developer console; the history keeps its lines.
  void ClearConsole() { console_.clear(); }
  const std::deque<LogLine>& Console() const { return console_; }
  // The latest lines, oldest first.
  const std::deque<LogLine>& History() const { return history_; }
  // Lines written but no longer in the history.
  std::uint64_t DroppedLines() const { return dropped_; }

  // How many lines the history and the console each keep (at least one).
  void SetCapacity(std::size_t lines);
  std::size_t Capacity() const { return capacity_; }

  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
  // Also print each line to standard error (for the windowed game and debugging).
  void SetEcho(bool echo) { echo_ = echo; }

 private:
  std::function<double()> clock_;
  std::deque<LogLine> console_;
  std::deque<LogLine> history_;
  std::size_t capacity_ = kDefaultCapacity;
  std::uint64_t dropped_ = 0;
  bool echo_ = false;
};

}  // namespace tarvix::platform
