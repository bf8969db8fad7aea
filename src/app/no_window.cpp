// The entry of the program built without a window (no SDL linked): everything
// but the window runs as in the full program; asking for a window says what to
// use instead.
#include <charconv>
#include <ostream>

#include "app/windowed_runner.h"
#include "platform/sdl/program_entry.h"
#include "platform/sdl/sdl_platform.h"

namespace tarvix::app {

std::optional<platform::ScreenSize> ParseWindowSize(std::string_view text) {
  // Parsed as the windowed program does, so that both refuse the same options.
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

int RunWindowed(const WindowedOptions&, std::ostream&, std::ostream& err) {
  err << "tarvix: this build has no window; run with --headless, or use the windowed program\n";
  return 1;
}

}  // namespace tarvix::app

namespace tarvix::platform {

// A build with no window runs on the desktop: the per-user data folder is the
// default, and there is no activity to tell about the back key.
std::string PlatformDataFolder() { return {}; }
void ApplyPlatformHints() {}

}  // namespace tarvix::platform

int main(int argc, char* argv[]) { return tarvix::platform::ProgramMain(argc, argv); }
