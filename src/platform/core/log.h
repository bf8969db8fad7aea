// The engine's log: information and error lines. Every line is kept in the
// history; the developer console holds the lines since it was last cleared.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix::platform {

enum class LogLevel { Info, Error };

struct LogLine {
  double time = 0.0;  // real time since launch
  LogLevel level = LogLevel::Info;
  std::string text;
};

class Log {
 public:
  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  void Write(LogLevel level, std::string_view text);

  // Empties the developer console; the history keeps every line.
  void ClearConsole() { console_.clear(); }
  const std::vector<LogLine>& Console() const { return console_; }
  const std::vector<LogLine>& History() const { return history_; }

  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
  // Also print each line to standard error (for the windowed game and debugging).
  void SetEcho(bool echo) { echo_ = echo; }

 private:
  std::function<double()> clock_;
  std::vector<LogLine> console_;
  std::vector<LogLine> history_;
  bool echo_ = false;
};

}  // namespace tarvix::platform
