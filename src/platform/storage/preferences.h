// The player's preferences: integers, floats and texts under string keys,
// kept in one file. Every change is written to the file at once, so nothing
// is lost when the program is killed; the game changes preferences rarely.
// Used from the frame-loop thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace tarvix::platform {

class Preferences {
 public:
  // Loads the file when it exists. A file that cannot be read or parsed gives
  // an empty store (see LoadFailed) and stays as it is until the next save.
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
  const std::filesystem::path& File() const { return file_; }

 private:
  using Value = std::variant<std::int32_t, float, std::string>;

  bool Put(std::string_view key, Value value);
  bool SaveIfChanged(bool changed);
  void Load();

  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
  bool loadFailed_ = false;
  bool unsaved_ = false;  // the file is behind memory after a failed save
};

}  // namespace tarvix::platform
