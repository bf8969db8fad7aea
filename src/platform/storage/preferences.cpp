#include "platform/storage/preferences.h"

#include <bit>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/storage/atomic_file.h"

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

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) { Load(); }

void Preferences::Load() {
  if (!FileExists(file_)) {
    // Something that is there but is not a file (a folder) cannot be loaded either.
    std::error_code ignored;
    loadFailed_ = std::filesystem::exists(file_, ignored);
    return;
  }
  const std::optional<std::string> text = ReadWholeFile(file_);
  const json root = text ? json::parse(*text, nullptr, false) : json(json::value_t::discarded);
  if (root.is_discarded() || !root.is_object()) {
    loadFailed_ = true;
    return;
  }
  // Sections of the wrong type and entries of the wrong type are skipped, so
  // a hand-edited file keeps what still makes sense.
  const auto section = [&root](const char* name) -> const json* {
    const auto found = root.find(name);
    return found != root.end() && found->is_object() ? &*found : nullptr;
  };
  if (const json* ints = section(kInts)) {
    for (const auto& [key, value] : ints->items()) {
      if (auto number = IntFromJson(value)) values_.insert_or_assign(key, *number);
    }
  }
  if (const json* floats = section(kFloats)) {
    for (const auto& [key, value] : floats->items()) {
      if (auto number = FloatFromJson(value)) values_.insert_or_assign(key, *number);
    }
  }
  if (const json* strings = section(kStrings)) {
    for (const auto& [key, value] : strings->items()) {
      if (value.is_string()) values_.insert_or_assign(key, value.get<std::string>());
    }
  }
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
  unsaved_ = !WriteFileAtomically(file_, text);
  return !unsaved_;
}

}  // namespace tarvix::platform
