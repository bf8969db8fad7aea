// The player's preferences: integers, floats and texts under string keys,
// kept in one file. Every change is written to the file at once, so nothing
// is lost when the program is killed; the game changes preferences rarely.
// Used from the frame-loop thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvix::platform {

class Preferences {
 public:
  // Loads the file when it exists, after removing what killed saves left
  // beside it. Nothing the player saved is lost to a bad file:
  // - a file that is read but damaged (cut short, not JSON, not an object) is
  //   renamed beside the store as "NAME.bad-TIME" and the store starts empty;
  // - a file with entries that cannot be kept (wrong types, out of range) is
  //   copied there, and what makes sense is loaded;
  // - a file that exists but cannot be read at all is never written: the store
  //   starts empty and runs without saving (see ReadOnly).
  // Each case is reported (see SetReporter).
  explicit Preferences(std::filesystem::path file);

  // A key holds one value of one type: reading it as another type gives the
  // fallback, and setting another type replaces the value.
  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0.0f) const;
  std::string GetString(std::string_view key, std::string fallback = "") const;

  // Each change is kept in memory and saved at once; false when saving failed
  // (the value is kept and the next change or Save tries again).
  bool SetInt(std::string_view key, std::int32_t value);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view key);
  bool DeleteAll();

  bool HasKey(std::string_view key) const;

  // Writes the whole store, replacing the file atomically.
  bool Save();

  // True when the file existed but could not be read or parsed.
  bool LoadFailed() const { return loadFailed_; }
  // True when the file could not be read and is therefore left untouched.
  bool ReadOnly() const { return readOnly_; }
  // Where a damaged file was kept; empty when there was none.
  const std::filesystem::path& Backup() const { return backup_; }
  const std::filesystem::path& File() const { return file_; }

  // Receives each problem with the file as one line for the log: the load
  // problems at once (they happen before anyone can listen), then each kind of
  // save failure once until a save succeeds again.
  using Reporter = std::function<void(const std::string&)>;
  void SetReporter(Reporter reporter);
  // The problems reported so far (the latest 64).
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  using Value = std::variant<std::int32_t, float, std::string>;

  bool Put(std::string_view key, Value value);
  bool SaveIfChanged(bool changed);
  void Load();
  void Report(std::string message);
  bool KeepDamaged(bool rename, const std::string& what);

  std::filesystem::path file_;
  std::filesystem::path writeTo_;  // the file, or what it links to
  std::filesystem::path backup_;
  std::map<std::string, Value, std::less<>> values_;
  bool loadFailed_ = false;
  bool readOnly_ = false;
  bool unsaved_ = false;  // the file is behind memory after a failed save
  std::vector<std::string> problems_;
  std::set<std::string> reportedFailures_;
  Reporter reporter_;
};

}  // namespace tarvix::platform
