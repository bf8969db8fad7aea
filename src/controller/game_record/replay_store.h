// The replays folder: one file a game, named NNNNNN-SCORE.replay (or
// NNNNNN-SCORE-best.replay for a game that set a new best score), numbered in
// the order they were made. The latest kKeepLatest games stay, and every
// best-score game; older ones are removed as new ones come. Files of any
// other name are left alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix::record {

struct StoredReplay {
  std::filesystem::path file;
  std::uint64_t number = 0;
  int score = 0;
  bool best = false;
  bool operator==(const StoredReplay&) const = default;
};

// The name a replay is kept under, and back; nullopt for a name this store
// does not write.
std::string ReplayFileName(std::uint64_t number, int score, bool best);
std::optional<StoredReplay> ParseReplayFileName(std::string_view name);

class ReplayStore {
 public:
  static constexpr std::size_t kKeepLatest = 50;

  // Removes what killed writes left behind; creates nothing yet.
  explicit ReplayStore(std::filesystem::path folder);

  // Writes the replay atomically under the next number, then removes the
  // replays no longer kept. Nullopt, with the cause in `error`, when it could
  // not be written.
  std::optional<StoredReplay> Save(std::string_view bytes, int score, bool best, std::string& error);
  // Every replay in the folder, newest first.
  std::vector<StoredReplay> List() const;
  // The best-score games, the highest score first.
  std::vector<StoredReplay> BestGames() const;
  // A replay file's bytes; nullopt, with the cause, when it cannot be read or
  // is larger than any replay.
  static std::optional<std::string> Read(const std::filesystem::path& file, std::string& error);

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  void Prune(std::vector<std::string>& problems) const;

  std::filesystem::path folder_;
};

}  // namespace tarvix::record
