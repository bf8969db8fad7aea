/*
 * Loads the figures from disk, then counts each finished game in memory and rewrites the whole
 * file. Load belongs first: it resets the figures and decides whether saving is allowed at all.
 * Failures become entries in the problem list, which a new Load does not clear.
 */
#include "controller/game_record/statistics_store.h"

#include <system_error>

#include "controller/game_record/set_aside.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::record {

void StatisticsStore::Load() {
  namespace fs = std::filesystem;
  stats_ = {};
  readOnly_ = false;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file_, ec);
  // Only a definite not_found is a first run; a status that could not be determined goes on to the
  // read and is handled as a damaged file if that fails.
  if (status.type() == fs::file_type::not_found) return;  // the first game
  std::string reason = "it cannot be read";
  std::optional<Statistics> read;
  if (const std::optional<std::string> text = platform::ReadWholeFile(file_)) {
    read = ReadStatistics(*text, reason);
  }
  if (read) {
    stats_ = std::move(*read);
    return;
  }
  std::string error;
  if (const auto kept = SetAside(file_, error)) {
    problems_.push_back(file_.string() + ": " + reason + "; kept as " + kept->string() + ", statistics start afresh");
  } else {
    readOnly_ = true;
    problems_.push_back(file_.string() + ": " + reason + "; it cannot be set aside (" + error +
                        "), so it is left as it is and no statistics are saved");
  }
}

bool StatisticsStore::Record(const GameFigures& game) {
  const bool best = stats_.Add(game);
  Save();
  return best;
}

void StatisticsStore::Save() {
  if (readOnly_) return;
  std::string error;
  // A bare file name has an empty parent path, which stands for the current folder.
  if (!platform::EnsureFolder(file_.parent_path().empty() ? "." : file_.parent_path()) ||
      !platform::WriteFileAtomically(file_, WriteStatistics(stats_), &error)) {
    problems_.push_back("the statistics cannot be saved: " + (error.empty() ? file_.string() : error));
  }
}

}  // namespace tarvix::record
