/*
 * Turns dates into text and back, and hashes a date's text into the seed of its daily game. The
 * clock gives a moment, UtcDateAt cuts it to a day, and DailySeed hashes what FormatDate writes.
 * Changing that text by one character therefore changes the seeds.
 */
#include "controller/game_record/daily_game.h"

#include <chrono>
#include <cstdio>

namespace tarvix::record {
namespace {

// Reads no sign or space. The caller must have checked that the range lies inside the text.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<CalendarDate> ParseDate(std::string_view text) {
  CalendarDate d;
  // The length test comes first, so the fixed indexes after it stay in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, d.year) ||
      !Digits(text, 5, 2, d.month) || !Digits(text, 8, 2, d.day) || d.year < 1) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year(d.year), std::chrono::month(static_cast<unsigned>(d.month)),
                                        std::chrono::day(static_cast<unsigned>(d.day))};
  if (!ymd.ok()) return std::nullopt;
  return d;
}

std::string FormatDate(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

CalendarDate UtcDateAt(std::time_t moment) {
  using namespace std::chrono;
  // floor rounds down before 1970 too: moment -1 gives 1969-12-31.
  const year_month_day ymd{floor<days>(sys_seconds(seconds(moment)))};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

CalendarDate TodayUtc() { return UtcDateAt(std::time(nullptr)); }

std::uint64_t DailySeed(const CalendarDate& date) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a offset basis
  for (const char c : FormatDate(date)) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ull;  // FNV-1a prime
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

}  // namespace tarvix::record
