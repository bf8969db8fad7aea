// The input script parser on any text: it accepts or names a line, never
// crashes, and every command it accepts is within the ranges the player relies on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvix::app;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ScriptError error;
  const std::optional<Script> script = ParseScript(text, "fuzz.txt", error);
  if (!script) {
    if (error.message.rfind("fuzz.txt:", 0) != 0 || error.message.size() > 400) std::abort();
    return 0;
  }
  for (const ScriptCommand& c : script->commands) {
    if (!(c.time >= 0 && c.time <= kMaxGameSeconds)) std::abort();
    for (double n : c.numbers) {
      if (!std::isfinite(n) || std::abs(n) > 1000) std::abort();
    }
    if (c.verb == "fill") {
      const auto& n = c.numbers;
      if (n[0] < 0 || n[1] < 0 || n[2] < 1 || n[3] < 1 || n[0] + n[2] > 10 || n[1] + n[3] > 10) std::abort();
    }
  }
  return 0;
}
