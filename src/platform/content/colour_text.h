// Colours as content writes them: "#rrggbb" (opaque) or "#rrggbbaa".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvix::platform {

// The colour as 0xRRGGBBAA, or none for any other text.
std::optional<std::uint32_t> ParseColourText(std::string_view text);

}  // namespace tarvix::platform
