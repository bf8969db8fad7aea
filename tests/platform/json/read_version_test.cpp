// Versions in documents from the network: plain integers in range, or absent.
#include "platform/json/read_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvix {
namespace {

TEST(ReadVersionTest, OnlyPlainIntegersInRangeAreVersions) {
  struct Case {
    const char* value;  // JSON text under "v"; nullptr: the key is absent
    std::optional<int> version;
  };
  const Case cases[] = {
      {"0", 0},
      {"7", 7},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"18446744073709551616", std::nullopt},  // past 64 bits: parsed as a fraction
      {"-1", std::nullopt},
      {"2.5", std::nullopt},
      {"2.0", std::nullopt},
      {"2e0", std::nullopt},
      {"1e300", std::nullopt},
      {"\"1e300\"", std::nullopt},
      {"\"7\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[7]", std::nullopt},
      {"{\"v\": 7}", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = c.value ? std::string("{\"v\": ") + c.value + "}" : "{}";
    const auto doc = platform::Json::Parse(text);
    ASSERT_TRUE(doc) << text;
    EXPECT_EQ(platform::ReadVersion((*doc)["v"]), c.version) << text;
  }
}

}  // namespace
}  // namespace tarvix
