// Keeps the statistics in one JSON file in the data folder, rewritten
// atomically after every game. A file that does not read back is set aside
// (NAME.bad-TIME) and the figures start afresh; if it cannot be set aside,
// nothing is written over it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "controller/game_record/statistics.h"

namespace tarvix::record {

// The file's name after the game's name {N}: {N}Statistics.json.
inline constexpr std::string_view kStatisticsFileSuffix = "Statistics.json";

class StatisticsStore {
 public:
  explicit StatisticsStore(std::filesystem::path file) : file_(std::move(file)) {}

  // Reads the file; none is a first run. What went wrong is added to Problems().
  void Load();
  const Statistics& Figures() const { return stats_; }
  // Counts a finished game and writes the file. True when the game set a new
  // best score. A failed write is added to Problems(); the figures in memory
  // still count the game.
  bool Record(const GameFigures& game);

  // Messages for the log, in the order they happened.
  const std::vector<std::string>& Problems() const { return problems_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  void Save();

  std::filesystem::path file_;
  Statistics stats_;
  std::vector<std::string> problems_;
  bool readOnly_ = false;  // a damaged file that could not be set aside is still there
};

}  // namespace tarvix::record
