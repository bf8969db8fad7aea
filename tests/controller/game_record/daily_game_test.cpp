// The daily game's date and seed: strict dates, one seed per date.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "controller/game_record/daily_game.h"

namespace tarvix::record {
namespace {

TEST(DailyDate, OnlyRealDaysWrittenInFullAreDates) {
  struct Case {
    const char* text;
    std::optional<CalendarDate> date;
  };
  const std::vector<Case> cases = {
      {"2026-12-25", CalendarDate{2026, 12, 25}},
      {"2024-02-29", CalendarDate{2024, 2, 29}},  // a leap year
      {"2000-02-29", CalendarDate{2000, 2, 29}},  // divisible by 400
      {"0001-01-01", CalendarDate{1, 1, 1}},
      {"2026-02-30", std::nullopt},
      {"2026-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},  // divisible by 100 only
      {"2026-04-31", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt},
      {"2026-01-00", std::nullopt},
      {"0000-01-01", std::nullopt},
      {"2026-2-3", std::nullopt},
      {"2026-02-03 ", std::nullopt},
      {" 2026-02-03", std::nullopt},
      {"2026/02/03", std::nullopt},
      {"+026-02-03", std::nullopt},
      {"20260203", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // Both sides are optionals: a refused text must give nullopt, and an accepted one the exact
    // date.
    EXPECT_EQ(ParseDate(c.text), c.date) << c.text;
    if (c.date) {
      // Formatting must give back the very text, zeros included: year 1, month 1, day 1 becomes
      // "0001-01-01".
      EXPECT_EQ(FormatDate(*c.date), c.text);
    }
  }
}

TEST(DailyDate, TheUtcDateOfAMoment) {
  EXPECT_EQ(UtcDateAt(0), (CalendarDate{1970, 1, 1}));
  EXPECT_EQ(UtcDateAt(1709251199), (CalendarDate{2024, 2, 29}));  // 23:59:59 UTC
  EXPECT_EQ(UtcDateAt(1709251200), (CalendarDate{2024, 3, 1}));
  // One second before the epoch belongs to the day before. Dividing by 86400 with truncation would
  // give day 0, so the division has to round down.
  EXPECT_EQ(UtcDateAt(-1), (CalendarDate{1969, 12, 31}));
}

TEST(DailySeed, OneSeedPerDateAndEveryDateItsOwn) {
  const CalendarDate christmas{2026, 12, 25};
  EXPECT_EQ(DailySeed(christmas), DailySeed(*ParseDate("2026-12-25")));
  // Fixed for good: players on every build and platform meet the same game.
  EXPECT_EQ(DailySeed(christmas), 0xa2f61269657b1155ull);
  // A set keeps equal seeds once, so two dates sharing a seed would leave it smaller than the
  // count of days.
  std::set<std::uint64_t> seeds;
  int days = 0;
  // Steps of 86400 seconds land on each UTC midnight in turn. 4 * 366 is 1464 days, while the four
  // years from 2026 have 1461, so the walk ends on 2030-01-03.
  for (std::time_t t = 1767225600 /* 2026-01-01 */; days < 4 * 366; t += 86400, ++days) {
    seeds.insert(DailySeed(UtcDateAt(t)));
  }
  EXPECT_EQ(seeds.size(), static_cast<std::size_t>(days)) << "four years of dates, each its own seed";
}

}  // namespace
}  // namespace tarvix::record
