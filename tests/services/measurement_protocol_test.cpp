// The hit format, the client id and the retry delays.
#include <gtest/gtest.h>

#include <set>

#include "services/measurement_protocol.h"

namespace tarvix::services {
namespace {

// Checks how analytics text is built, using fixed inputs and exact outputs, with no queue or
// network. Field texts are form-encoded, EncodeHit joins them into one parameter line, and
// WithQueueTime appends the wait to a line that is already encoded. Random words and jitter are
// arguments of the functions, so ids and retry delays come out the same on every run.
TEST(MeasurementProtocol, TextIsFormEncodedSoNoTextCanAddAParameterOrALine) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"Game Over", "Game%20Over"},
      {"a&ev=999", "a%26ev%3D999"},
      {"line\nv=1&tid=x", "line%0Av%3D1%26tid%3Dx"},
      {"100%+", "100%25%2B"},
      {"Tärvix", "T%C3%A4rvix"},
      {"A-z_0.9~", "A-z_0.9~"},
      {"", ""},
  };
  // Encoding works on UTF-8 bytes, so the two-byte letter ä becomes %C3%A4. A space becomes %20,
  // never a plus sign, and a real plus becomes %2B.
  for (const auto& c : cases) EXPECT_EQ(FormEncode(c.text), c.encoded) << c.text;
}

TEST(MeasurementProtocol, AnEventHitCarriesItsFieldsInOrder) {
  EventHit hit{"UA-1-1", "cid", "Session Time", "Game Over", "Session Time", 80, std::string("My Game")};
  EXPECT_EQ(EncodeHit(hit),
            "v=1&tid=UA-1-1&cid=cid&t=event&ec=Session%20Time&ea=Game%20Over&el=Session%20Time&ev=80&an=My%20Game");
  // Without an app name the an parameter is left out altogether, not sent empty.
  hit.appName.reset();
  hit.value = -3;
  EXPECT_EQ(WithQueueTime(EncodeHit(hit), 1500),
            "v=1&tid=UA-1-1&cid=cid&t=event&ec=Session%20Time&ea=Game%20Over&el=Session%20Time&ev=-3&qt=1500");
  EXPECT_EQ(WithQueueTime("v=1", -20), "v=1&qt=0") << "a clock that went back never gives a negative wait";
}

TEST(MeasurementProtocol, ClientIdsAreVersionFourUuids) {
  std::set<std::string> seen;
  // All-zero and all-one words are the extremes: the version and variant bits must come out right
  // whatever the input bits are.
  const std::uint64_t words[][2] = {{0, 0}, {~0ULL, ~0ULL}, {0x0123456789abcdefULL, 0xfedcba9876543210ULL}};
  for (const auto& w : words) {
    const std::string id = UuidV4(w[0], w[1]);
    EXPECT_TRUE(IsUuidV4(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 3u);
  // Only two digits differ from the input: the version turns cdef into 4def, and the variant sets
  // the top two bits of f to 10, which turns fedc into bedc.
  EXPECT_EQ(UuidV4(0x0123456789abcdefULL, 0xfedcba9876543210ULL), "01234567-89ab-4def-bedc-ba9876543210");
  // In order: empty, wrong version, wrong variant, upper case, a digit where a hyphen belongs, and
  // one digit too many.
  for (const char* bad : {"", "01234567-89ab-1def-bedc-ba9876543210", "01234567-89ab-4def-7edc-ba9876543210",
                          "01234567-89AB-4DEF-BEDC-BA9876543210", "01234567089ab-4def-bedc-ba9876543210",
                          "01234567-89ab-4def-bedc-ba98765432100"}) {
    EXPECT_FALSE(IsUuidV4(bad)) << bad;
  }
}

TEST(MeasurementProtocol, RetriesBackOffExponentiallyWithJitterUpToACap) {
  // The full delay is 2 to the power of the failures, capped at 300 s, and jitter picks a point in
  // its upper half. Four failures give 16 s, so jitter 0.5 gives 12; nine would give 512 and are
  // cut to 300. Zero failures count as one.
  const struct {
    int failures;
    double unit;
    double seconds;
  } cases[] = {
      {1, 1.0, 2.0}, {1, 0.0, 1.0}, {2, 1.0, 4.0}, {4, 1.0, 16.0}, {4, 0.5, 12.0},
      {9, 1.0, 300.0}, {40, 0.0, 150.0}, {0, 1.0, 2.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RetryDelay(c.failures, c.unit), c.seconds) << c.failures << " failures, jitter " << c.unit;
  }
}

}  // namespace
}  // namespace tarvix::services
