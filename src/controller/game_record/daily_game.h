// The daily game: every player gets the same seed on the same UTC date, so the
// same hands come in the same order. The seed is a fixed hash of the date's
// text "YYYY-MM-DD" and nothing else (docs/replays.md gives the derivation).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tarvix::record {

struct CalendarDate {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to the month's length
  bool operator==(const CalendarDate&) const = default;
  auto operator<=>(const CalendarDate&) const = default;
};

// Exactly "YYYY-MM-DD" of a real day of the Gregorian calendar, years 0001 to
// 9999; nullopt for anything else ("2026-02-30", "2026-2-3", " 2026-02-03").
std::optional<CalendarDate> ParseDate(std::string_view text);
// "YYYY-MM-DD".
std::string FormatDate(const CalendarDate& date);
// The UTC date at a moment (seconds since 1970).
CalendarDate UtcDateAt(std::time_t moment);
// Today's UTC date by the system clock.
CalendarDate TodayUtc();

// FNV-1a (64-bit) of "YYYY-MM-DD", then the SplitMix64 finaliser, so that
// dates a day apart give seeds that differ in about half their bits.
std::uint64_t DailySeed(const CalendarDate& date);

}  // namespace tarvix::record
