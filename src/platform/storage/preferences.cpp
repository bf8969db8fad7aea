#include "platform/storage/preferences.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <system_error>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/storage/atomic_file.h"
#include "platform/storage/set_aside.h"

namespace tarvix::platform {
namespace {

using nlohmann::json;

constexpr const char* kInts = "ints";
constexpr const char* kFloats = "floats";
constexpr const char* kStrings = "strings";

// JSON has no NaN or infinities; these texts stand in for them in the floats section.
constexpr const char* kNaN = "NaN";
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";

json FloatToJson(float value) {
  if (std::isnan(value)) return kNaN;
  if (std::isinf(value)) return value > 0 ? kInfinity : kMinusInfinity;
  return static_cast<double>(value);  // every float is exact as a double, so it reads back the same
}

std::optional<float> FloatFromJson(const json& value) {
  if (value.is_number()) {
    constexpr double kMax = std::numeric_limits<float>::max();
    const double number = value.get<double>();
    if (number > kMax) return std::numeric_limits<float>::max();  // hand-edited files only
    if (number < -kMax) return std::numeric_limits<float>::lowest();
    return static_cast<float>(number);
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text == kNaN) return std::numeric_limits<float>::quiet_NaN();
    if (text == kInfinity) return std::numeric_limits<float>::infinity();
    if (text == kMinusInfinity) return -std::numeric_limits<float>::infinity();
  }
  return std::nullopt;
}

std::optional<std::int32_t> IntFromJson(const json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (std::cmp_less_equal(number, std::numeric_limits<std::int32_t>::max())) return static_cast<std::int32_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (std::in_range<std::int32_t>(number)) return static_cast<std::int32_t>(number);
  }
  return std::nullopt;
}

}  // namespace

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)), writeTo_(file_) { Load(); }

void Preferences::Report(std::string message) {
  // A save that fails and succeeds by turns all day must not grow the list without end.
  constexpr std::size_t kKeptProblems = 64;
  if (problems_.size() >= kKeptProblems) problems_.erase(problems_.begin());
  problems_.push_back(message);
  if (reporter_) reporter_(message);
}

void Preferences::SetReporter(Reporter reporter) {
  reporter_ = std::move(reporter);
  if (reporter_) {
    for (const std::string& message : problems_) reporter_(message);
  }
}

// Keeps a copy of a file that the next save would lose, as NAME.bad-TIME beside
// it. Renamed when nothing of it is loaded, copied when part of it is (so the
// file stays in place until the first save). False when it could not be kept.
bool Preferences::KeepDamaged(bool rename, const std::string& what) {
  std::string error;
  const std::optional<std::filesystem::path> kept =
      SetAside(writeTo_, rename ? SetAsideBy::Moving : SetAsideBy::Copying, error);
  if (!kept) {
    Report(file_.string() + ": " + what + "; it cannot be set aside (" + error +
           "), so it is left as it is and nothing is saved");
    readOnly_ = true;
    return false;
  }
  const std::filesystem::path& target = *kept;
  backup_ = target;
  Report(file_.string() + ": " + what + "; kept as " + target.string());
  return true;
}

void Preferences::Load() {
  std::error_code ec;
  const std::filesystem::path folder = file_.has_parent_path() ? file_.parent_path() : ".";
  RemoveStaleTemporaries(folder, TemporaryOwners::Gone, false);

  // A store kept elsewhere through a link is saved where the link points.
  if (std::filesystem::is_symlink(file_, ec)) {
    const std::filesystem::path target = std::filesystem::weakly_canonical(file_, ec);
    if (!ec) writeTo_ = target;
  }
  struct stat info {};
  if (::lstat(writeTo_.c_str(), &info) != 0) {
    if (errno == ENOENT) return;  // the first run
    loadFailed_ = readOnly_ = true;
    Report(file_.string() + ": cannot be examined (" + std::system_category().message(errno) +
           "); the game runs without saving");
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    loadFailed_ = readOnly_ = true;
    Report(file_.string() + ": is not a regular file; the game runs without saving");
    return;
  }
  errno = 0;
  const std::optional<std::string> text = ReadWholeFile(writeTo_);
  if (!text) {
    // Unreadable is not the same as damaged: the content may be fine, so it is
    // neither moved nor overwritten.
    loadFailed_ = readOnly_ = true;
    Report(file_.string() + ": cannot be read (" + std::system_category().message(errno ? errno : EIO) +
           "); the game runs without saving so as not to overwrite it");
    return;
  }
  const json root = json::parse(*text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    loadFailed_ = true;
    KeepDamaged(true, root.is_discarded() ? "is damaged (not valid JSON)" : "is damaged (not a JSON object)");
    return;
  }
  // Sections of the wrong type and entries of the wrong type are skipped, so
  // a hand-edited file keeps what still makes sense; the file is kept aside
  // because the next save will not write them back.
  bool skipped = false;
  const auto section = [&root, &skipped](const char* name) -> const json* {
    const auto found = root.find(name);
    if (found == root.end()) return nullptr;
    if (found->is_object()) return &*found;
    skipped = true;
    return nullptr;
  };
  for (const auto& [key, value] : root.items()) {
    if (key != kInts && key != kFloats && key != kStrings) skipped = true;
  }
  if (const json* ints = section(kInts)) {
    for (const auto& [key, value] : ints->items()) {
      if (auto number = IntFromJson(value)) {
        values_.insert_or_assign(key, *number);
      } else {
        skipped = true;
      }
    }
  }
  if (const json* floats = section(kFloats)) {
    for (const auto& [key, value] : floats->items()) {
      if (auto number = FloatFromJson(value)) {
        values_.insert_or_assign(key, *number);
      } else {
        skipped = true;
      }
    }
  }
  if (const json* strings = section(kStrings)) {
    for (const auto& [key, value] : strings->items()) {
      if (value.is_string()) {
        values_.insert_or_assign(key, value.get<std::string>());
      } else {
        skipped = true;
      }
    }
  }
  if (skipped) KeepDamaged(false, "holds entries that cannot be read");
}

std::int32_t Preferences::GetInt(std::string_view key, std::int32_t fallback) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return fallback;
  const auto* value = std::get_if<std::int32_t>(&found->second);
  return value ? *value : fallback;
}

float Preferences::GetFloat(std::string_view key, float fallback) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return fallback;
  const auto* value = std::get_if<float>(&found->second);
  return value ? *value : fallback;
}

std::string Preferences::GetString(std::string_view key, std::string fallback) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return fallback;
  const auto* value = std::get_if<std::string>(&found->second);
  return value ? *value : std::move(fallback);
}

bool Preferences::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool Preferences::SetInt(std::string_view key, std::int32_t value) { return Put(key, value); }
bool Preferences::SetFloat(std::string_view key, float value) { return Put(key, value); }
bool Preferences::SetString(std::string_view key, std::string_view value) { return Put(key, std::string(value)); }

bool Preferences::Put(std::string_view key, Value value) {
  const auto found = values_.find(key);
  if (found == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
    return SaveIfChanged(true);
  }
  // Floats compare by bits: 0.0 and -0.0 differ, and NaN equals itself.
  const auto* oldFloat = std::get_if<float>(&found->second);
  const auto* newFloat = std::get_if<float>(&value);
  const bool same = oldFloat && newFloat
                        ? std::bit_cast<std::uint32_t>(*oldFloat) == std::bit_cast<std::uint32_t>(*newFloat)
                        : found->second == value;
  if (!same) found->second = std::move(value);
  return SaveIfChanged(!same);
}

bool Preferences::DeleteKey(std::string_view key) {
  const auto found = values_.find(key);
  if (found == values_.end()) return SaveIfChanged(false);
  values_.erase(found);
  return SaveIfChanged(true);
}

bool Preferences::DeleteAll() {
  const bool changed = !values_.empty();
  values_.clear();
  return SaveIfChanged(changed);
}

bool Preferences::SaveIfChanged(bool changed) {
  if (!changed && !unsaved_) return true;
  return Save();
}

bool Preferences::Save() {
  json ints = json::object();
  json floats = json::object();
  json strings = json::object();
  for (const auto& [key, value] : values_) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
      ints[key] = *number;
    } else if (const auto* real = std::get_if<float>(&value)) {
      floats[key] = FloatToJson(*real);
    } else {
      strings[key] = std::get<std::string>(value);
    }
  }
  const json root = {{kInts, std::move(ints)}, {kFloats, std::move(floats)}, {kStrings, std::move(strings)}};
  // Keys and texts are UTF-8; a broken byte sequence is saved as U+FFFD rather
  // than making the whole file unwritable.
  const std::string text = root.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
  if (readOnly_) {
    unsaved_ = true;
    return false;
  }
  std::string error;
  unsaved_ = !WriteFileAtomically(writeTo_, text, &error);
  if (!unsaved_) {
    reportedFailures_.clear();
  } else if (reportedFailures_.insert(error).second) {
    Report(error + " (the preferences are kept until a save succeeds)");
  }
  return !unsaved_;
}

}  // namespace tarvix::platform
