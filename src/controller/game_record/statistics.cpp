/*
 * Folds finished games into running totals and turns those totals into JSON text and back. Reading
 * is strict: whole numbers go through one shared range check, and the first failure returns
 * nullopt with a reason, so a caller never gets half-filled figures. The histogram is written with
 * its lower bounds, which the reader compares with the current table. The limits the reader
 * enforces match what adding a game produces, so a change to one side needs the other checked.
 */
#include "controller/game_record/statistics.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "controller/game_record/daily_game.h"

namespace tarvix::record {
namespace {

using json = nlohmann::json;

// Held in 64 bits so that a parsed value is compared with the int limits before it is narrowed.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

json HistogramJson(const Statistics& stats) {
  json bins = json::array();
  for (std::size_t i = 0; i < kHistogramFrom.size(); ++i) {
    bins.push_back({{"from", kHistogramFrom[i]}, {"count", stats.histogram[i]}});
  }
  return bins;
}

// A JSON whole number in [low, high].
bool WholeIn(const json& v, std::int64_t low, std::int64_t high, std::int64_t& out) {
  // A number written as 3.0 is a float to the parser and is refused here.
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared as unsigned before the cast: 9223372036854775808 would otherwise turn into the
    // lowest int64.
    if (high < 0 || u > static_cast<std::uint64_t>(high)) return false;
    out = static_cast<std::int64_t>(u);
  } else {
    out = v.get<std::int64_t>();
  }
  return out >= low && out <= high;
}

// A whole number in [low, high] under the key.
bool ReadWhole(const json& doc, const char* key, std::int64_t low, std::int64_t high, std::int64_t& out,
               std::string& reason) {
  const auto it = doc.find(key);
  if (it == doc.end() || !WholeIn(*it, low, high, out)) {
    reason = std::string("\"") + key + "\" is not a whole number in range";
    return false;
  }
  return true;
}

// Callers pass a low of 0 or the int minimum and the top is the int maximum, so the narrowing cast
// loses nothing. On failure `out` keeps its value.
bool ReadInt(const json& doc, const char* key, std::int64_t low, int& out, std::string& reason) {
  std::int64_t v = 0;
  if (!ReadWhole(doc, key, low, kInt32Max, v, reason)) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

std::size_t HistogramBin(int score) {
  // Finds the first bound above the score; the bin is the one before it. A score of 100 stops at
  // 200 (index 3) and gives bin 2, while 99 stops at 100 (index 2) and gives bin 1. A negative
  // score stops at the very first bound and stays in bin 0; 60000 runs to the end and gives bin
  // 10.
  const auto above = std::upper_bound(kHistogramFrom.begin(), kHistogramFrom.end(), score);
  return above == kHistogramFrom.begin() ? 0 : static_cast<std::size_t>(above - kHistogramFrom.begin() - 1);
}

double Statistics::MeanScore() const {
  // The cast comes before the division to keep the fraction: a total of 5 over 2 games gives 2.5.
  return gamesPlayed == 0 ? 0.0 : static_cast<double>(totalScore) / gamesPlayed;
}

bool Statistics::Add(const GameFigures& game) {
  // Must be tested before gamesPlayed is raised: a first score of -5 is a best although it is
  // below the initial 0.
  const bool best = gamesPlayed == 0 || game.score > bestScore;
  if (best) bestScore = game.score;
  gamesPlayed = gamesPlayed < kInt32Max ? gamesPlayed + 1 : gamesPlayed;
  totalScore += game.score;
  // A negative line count adds nothing, which keeps the total at 0 or more, as ReadStatistics
  // requires.
  linesCleared += std::max(game.lines, 0);
  longestGameSeconds = std::max(longestGameSeconds, game.seconds);
  // A day's best is what the player reached alone.
  if (game.hintsUsed == 0 && ParseDate(game.dailyDate)) {
    // A day's first score is stored as it is, even a negative one, which a default of 0 would
    // hide; later games can only raise it.
    const auto [it, added] = dailyBest.try_emplace(game.dailyDate, game.score);
    if (!added) it->second = std::max(it->second, game.score);
  }
  int& bin = histogram[HistogramBin(game.score)];
  // Stops at the int maximum like gamesPlayed, since signed overflow is undefined.
  bin = bin < kInt32Max ? bin + 1 : bin;
  recentScores.push_back(game.score);
  while (recentScores.size() > kRecentScores) recentScores.pop_front();
  return best;
}

std::optional<int> Statistics::DailyBest(std::string_view date) const {
  const auto it = dailyBest.find(std::string(date));
  if (it == dailyBest.end()) return std::nullopt;
  return it->second;
}

std::string WriteStatistics(const Statistics& stats) {
  // An explicit object, because a default json is null: with no daily games the reader would find
  // no object and refuse the document.
  json daily = json::object();
  for (const auto& [date, score] : stats.dailyBest) daily[date] = score;
  const json doc = {{"version", kStatisticsVersion},
                    {"gamesPlayed", stats.gamesPlayed},
                    {"bestScore", stats.bestScore},
                    {"totalScore", stats.totalScore},
                    {"linesCleared", stats.linesCleared},
                    {"longestGameSeconds", stats.longestGameSeconds},
                    {"dailyBest", daily},
                    {"histogram", HistogramJson(stats)},
                    {"recentScores", stats.recentScores}};
  return doc.dump(1, ' ') + "\n";
}

std::optional<Statistics> ReadStatistics(std::string_view text, std::string& reason) {
  const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    reason = doc.is_discarded() ? "not JSON" : "not a JSON object";
    return std::nullopt;
  }
  std::int64_t version = 0;
  // Any int is accepted at first, so that another version is reported by its number and not as out
  // of range.
  if (!ReadWhole(doc, "version", kInt32Min, kInt32Max, version, reason)) return std::nullopt;
  if (version != kStatisticsVersion) {
    reason = "version " + std::to_string(version) + ", expected " + std::to_string(kStatisticsVersion);
    return std::nullopt;
  }
  Statistics s;
  // Half the int64 range leaves Add room to go on summing: the limit is about 4.6e18, and one game
  // adds at most about 2.1e9.
  constexpr std::int64_t kWholeMax = std::numeric_limits<std::int64_t>::max() / 2;
  if (!ReadInt(doc, "gamesPlayed", 0, s.gamesPlayed, reason) ||
      !ReadInt(doc, "bestScore", kInt32Min, s.bestScore, reason) ||
      !ReadWhole(doc, "totalScore", -kWholeMax, kWholeMax, s.totalScore, reason) ||
      !ReadWhole(doc, "linesCleared", 0, kWholeMax, s.linesCleared, reason) ||
      !ReadInt(doc, "longestGameSeconds", 0, s.longestGameSeconds, reason)) {
    return std::nullopt;
  }

  const auto daily = doc.find("dailyBest");
  if (daily == doc.end() || !daily->is_object()) {
    reason = "\"dailyBest\" is not an object";
    return std::nullopt;
  }
  for (const auto& [date, score] : daily->items()) {
    std::int64_t best = 0;
    if (!ParseDate(date) || !WholeIn(score, kInt32Min, kInt32Max, best)) {
      reason = "\"dailyBest\" holds an entry that is not a date and a score";
      return std::nullopt;
    }
    s.dailyBest[date] = static_cast<int>(best);
  }

  const auto bins = doc.find("histogram");
  // The size is settled first because the loop below indexes the list by the table's length.
  if (bins == doc.end() || !bins->is_array() || bins->size() != kHistogramFrom.size()) {
    reason = "\"histogram\" does not hold this game's bins";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kHistogramFrom.size(); ++i) {
    const json& bin = (*bins)[i];
    std::int64_t from = 0;
    if (!bin.is_object() || !ReadWhole(bin, "from", kInt32Min, kInt32Max, from, reason) ||
        from != kHistogramFrom[i] || !ReadInt(bin, "count", 0, s.histogram[i], reason)) {
      // Replaces the reason left by ReadWhole or ReadInt, which would name only a bare "from" or
      // "count".
      reason = "\"histogram\" does not hold this game's bins";
      return std::nullopt;
    }
  }

  const auto recent = doc.find("recentScores");
  if (recent == doc.end() || !recent->is_array() || recent->size() > kRecentScores) {
    reason = "\"recentScores\" is not a list of at most " + std::to_string(kRecentScores) + " scores";
    return std::nullopt;
  }
  for (const json& score : *recent) {
    std::int64_t value = 0;
    if (!WholeIn(score, kInt32Min, kInt32Max, value)) {
      reason = "\"recentScores\" holds something that is not a score";
      return std::nullopt;
    }
    s.recentScores.push_back(static_cast<int>(value));
  }
  return s;
}

std::string StatisticsDump(const Statistics& stats) {
  const json view = {{"gamesPlayed", stats.gamesPlayed},
                     {"bestScore", stats.bestScore},
                     {"meanScore", stats.MeanScore()},
                     {"linesCleared", stats.linesCleared},
                     {"histogram", HistogramJson(stats)}};
  return view.dump();
}

}  // namespace tarvix::record
