/*
 * Keeps replays as files in one folder, with each game's number, score and best mark held only in
 * its file name. Every query lists the folder afresh and parses the names, so files added or
 * removed by other means show up at the next call. Save takes its number from that listing, writes
 * the file and then prunes. ParseReplayFileName must accept whatever ReplayFileName writes, or a
 * saved game would drop out of listing, numbering and pruning.
 */
#include "controller/game_record/replay_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "controller/game_record/replay.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::record {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExtension = ".replay";
constexpr std::string_view kBestMark = "-best";

}  // namespace

std::string ReplayFileName(std::uint64_t number, int score, bool best) {
  char text[64];
  // Pads to six digits at least, and a larger number just grows longer: 7 with score 120 as a best
  // game gives "000007-120-best.replay".
  std::snprintf(text, sizeof text, "%06llu-%d", static_cast<unsigned long long>(number), score);
  return std::string(text) + (best ? std::string(kBestMark) : "") + std::string(kExtension);
}

std::optional<StoredReplay> ParseReplayFileName(std::string_view fileName) {
  std::string_view name = fileName;
  if (!name.ends_with(kExtension)) return std::nullopt;
  name.remove_suffix(kExtension.size());
  StoredReplay r;
  if (name.ends_with(kBestMark)) {
    r.best = true;
    name.remove_suffix(kBestMark.size());
  }
  // The first dash ends the number, so a negative score keeps its own sign: "000007--5" reads as 7
  // and -5. The best mark has to be gone by now, as the score must run to the end of the name.
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const char* end = name.data() + name.size();
  const auto number = std::from_chars(name.data(), name.data() + dash, r.number);
  const auto score = std::from_chars(name.data() + dash + 1, end, r.score);
  if (number.ec != std::errc{} || number.ptr != name.data() + dash || score.ec != std::errc{} || score.ptr != end) {
    return std::nullopt;
  }
  // Only the spelling this store writes ("000007-120.replay", not "7-0120.replay"),
  // so that one game has one name.
  if (ReplayFileName(r.number, r.score, r.best) != fileName) return std::nullopt;
  return r;
}

ReplayStore::ReplayStore(fs::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  if (fs::is_directory(folder_, ec)) platform::RemoveStaleTemporaries(folder_, platform::TemporaryOwners::Gone, false);
}

std::vector<StoredReplay> ReplayStore::List() const {
  std::vector<StoredReplay> found;
  std::error_code ec;
  // A folder that does not exist sets ec and gives an empty list, not an exception.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    if (std::optional<StoredReplay> r = ParseReplayFileName(it->path().filename().string())) {
      r->file = it->path();
      found.push_back(std::move(*r));
    }
  }
  // Save and Prune both count on this order, newest first.
  std::sort(found.begin(), found.end(), [](const StoredReplay& a, const StoredReplay& b) { return a.number > b.number; });
  return found;
}

std::vector<StoredReplay> ReplayStore::BestGames() const {
  std::vector<StoredReplay> best;
  for (StoredReplay& r : List()) {
    if (r.best) best.push_back(std::move(r));
  }
  // Stable, so among equal scores the newer game stays ahead.
  std::stable_sort(best.begin(), best.end(), [](const StoredReplay& a, const StoredReplay& b) { return a.score > b.score; });
  return best;
}

std::optional<StoredReplay> ReplayStore::Save(std::string_view bytes, int score, bool best, std::string& error) {
  if (!platform::EnsureFolder(folder_)) {
    error = "the replays folder cannot be made: " + folder_.string();
    return std::nullopt;
  }
  const std::vector<StoredReplay> existing = List();
  StoredReplay r;
  // The first entry has the highest number, so the new game sorts ahead of all the others.
  r.number = existing.empty() ? 1 : existing.front().number + 1;
  r.score = score;
  r.best = best;
  r.file = folder_ / ReplayFileName(r.number, score, best);
  if (!platform::WriteFileAtomically(r.file, bytes, &error)) return std::nullopt;
  std::vector<std::string> problems;
  Prune(problems);
  // The replay is already written, so a failed removal fills `error` but the result is still
  // returned. Tell failure by nullopt, not by the text.
  if (!problems.empty()) error = problems.front();
  return r;
}

void ReplayStore::Prune(std::vector<std::string>& problems) const {
  std::size_t latest = 0;
  for (const StoredReplay& r : List()) {
    // Best games among the newest 50 take up places too. From the 51st on, only best games stay.
    if (latest++ < kKeepLatest || r.best) continue;
    std::error_code ec;
    fs::remove(r.file, ec);
    if (ec) problems.push_back("an old replay cannot be removed: " + r.file.string() + ": " + ec.message());
  }
}

std::optional<std::string> ReplayStore::Read(const fs::path& file, std::string& error) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    error = file.string() + ": " + ec.message();
    return std::nullopt;
  }
  // Checked before reading, so an oversized file is not loaded into memory.
  if (size > kMaxReplayBytes) {
    error = file.string() + ": larger than any replay this game writes";
    return std::nullopt;
  }
  std::optional<std::string> bytes = platform::ReadWholeFile(file);
  if (!bytes) error = file.string() + ": it cannot be read";
  return bytes;
}

}  // namespace tarvix::record
