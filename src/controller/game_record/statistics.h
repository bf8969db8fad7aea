// The player's statistics as a plain value: updated from one finished game's
// figures, written and read as a JSON document (statistics_store.h keeps it
// on disk), and shown by the dump with its own keys.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvix::record {

inline constexpr int kStatisticsVersion = 1;
inline constexpr std::size_t kRecentScores = 30;
// The histogram's bins on a 1-2-5 scale, by their lowest score; the first bin
// also holds any lower (negative) score, the last every higher one.
inline constexpr std::array<int, 11> kHistogramFrom = {0, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000};

// One finished game, as the game counts it.
struct GameFigures {
  int score = 0;
  int lines = 0;       // lines cleared
  int seconds = 0;     // how long it lasted
  int hintsUsed = 0;
  std::string dailyDate;  // "YYYY-MM-DD" for the daily game, empty otherwise
};

struct Statistics {
  int gamesPlayed = 0;
  int bestScore = 0;             // 0 until a game is played
  std::int64_t totalScore = 0;   // for the mean
  std::int64_t linesCleared = 0;
  int longestGameSeconds = 0;
  std::map<std::string, int> dailyBest;  // "YYYY-MM-DD" -> best score of that day's game without hints
  std::array<int, kHistogramFrom.size()> histogram{};
  std::deque<int> recentScores;  // the last kRecentScores scores, oldest first

  bool operator==(const Statistics&) const = default;

  // 0 before the first game.
  double MeanScore() const;
  // True when the game set a new best score (the first game always does).
  bool Add(const GameFigures& game);
  std::optional<int> DailyBest(std::string_view date) const;
};

// The bin of a score.
std::size_t HistogramBin(int score);

// The stored document: every field, with "version".
std::string WriteStatistics(const Statistics& stats);
// Nullopt, with the reason, when the text is not such a document: not JSON,
// another version, a figure of the wrong kind or out of range, a histogram
// whose bins are not this game's.
std::optional<Statistics> ReadStatistics(std::string_view text, std::string& reason);
// What the state dump shows: {"gamesPlayed", "bestScore", "meanScore",
// "linesCleared", "histogram": [{"from", "count"}, ...]}.
std::string StatisticsDump(const Statistics& stats);

}  // namespace tarvix::record
