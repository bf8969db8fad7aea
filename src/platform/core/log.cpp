#include "platform/core/log.h"

#include <cstdio>

namespace tarvix::platform {

void Log::Write(LogLevel level, std::string_view text) {
  LogLine line{clock_ ? clock_() : 0.0, level, std::string(text)};
  if (echo_) {
    std::fprintf(stderr, "[%8.3f] %s %s\n", line.time, level == LogLevel::Error ? "error" : "info ",
                 line.text.c_str());
  }
  console_.push_back(line);
  history_.push_back(std::move(line));
}

}  // namespace tarvix::platform
