// The one reading of content colours, shared by the content loader and bundles.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/content/colour_text.h"

namespace tarvix::platform {
namespace {

TEST(ColourText, ReadsSixOrEightHexDigitsAfterAHash) {
  const struct {
    std::string_view text;
    std::optional<std::uint32_t> rgba;
  } cases[] = {
      {"#ff0000", 0xff0000ffu},
      {"#11223344", 0x11223344u},
      {"#FFFFFF", 0xffffffffu},
      {"ff0000", std::nullopt},
      {"#ff00", std::nullopt},
      {"#fff", std::nullopt},
      {"#gg0000", std::nullopt},
      {"#-fffff", std::nullopt},
      {"#ff0000 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColourText(c.text), c.rgba) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tarvix::platform
