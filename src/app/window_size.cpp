// The --window option's WxH, read the same way by the windowed program and by
// the build without a window, so that both refuse the same options.
#include <charconv>

#include "app/windowed_runner.h"

namespace tarvix::app {

std::optional<platform::ScreenSize> ParseWindowSize(std::string_view text) {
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

}  // namespace tarvix::app
