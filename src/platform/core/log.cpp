/*
 * Keeps recent lines in two bounded queues, dropping the oldest when full; only losses from the
 * history are counted.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>

namespace tarvix::platform {

void Log::Write(LogLevel level, std::string_view text) {
  // Without a clock, lines carry time 0.
  LogLine line{clock_ ? clock_() : 0.0, level, std::string(text)};
  if (echo_) {
    std::fprintf(stderr, "[%8.3f] %s %.*s\n", line.time, level == LogLevel::Error ? "error" : "info ",
                 static_cast<int>(line.text.size()), line.text.data());
  }
  if (console_.size() >= capacity_) console_.pop_front();
  console_.push_back(line);
  if (history_.size() >= capacity_) {
    history_.pop_front();
    ++dropped_;
  }
  history_.push_back(std::move(line));
}

void Log::SetCapacity(std::size_t lines) {
  // At least one line is kept: with a capacity of 0, Write would pop from an empty queue.
  capacity_ = std::max<std::size_t>(lines, 1);
  while (console_.size() > capacity_) console_.pop_front();
  while (history_.size() > capacity_) {
    history_.pop_front();
    ++dropped_;
  }
}

}  // namespace tarvix::platform
