/*
 * Checks the length and the '#', then requires the hex parse to consume every digit, so malformed
 * text yields none.
 */
#include "platform/content/colour_text.h"

#include <charconv>

namespace tarvix::platform {

std::optional<std::uint32_t> ParseColourText(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
  std::uint32_t rgba = 0;
  auto [end, ec] = std::from_chars(text.data() + 1, text.data() + text.size(), rgba, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // "#ff8000" becomes 0xff8000ff; the longer form already carries its alpha.
  return text.size() == 7 ? (rgba << 8) | 0xffu : rgba;
}

}  // namespace tarvix::platform
