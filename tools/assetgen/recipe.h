// Reading recipe files: JSON values that remember the file and the field they
// came from, so that every complaint names both ("blue.json: layers[2].fill:
// ..."). Strings of the form "$name" are replaced by recipe variables.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvix::assetgen {

using json = nlohmann::json;

class RecipeError : public std::runtime_error {
 public:
  RecipeError(std::string file, std::string field, std::string message);
  const std::string& File() const { return file_; }
  const std::string& FieldPath() const { return field_; }
  const std::string& Message() const { return message_; }

 private:
  std::string file_;
  std::string field_;
  std::string message_;
};

// One value of a loaded recipe. Cheap to copy; valid while its RecipeFiles lives.
class Field {
 public:
  Field(const json& value, const std::string& file, std::string path);

  const json& Json() const { return *value_; }
  const std::string& File() const { return *file_; }
  const std::string& Path() const { return path_; }

  bool IsObject() const { return value_->is_object(); }
  bool IsArray() const { return value_->is_array(); }
  bool IsString() const { return value_->is_string(); }
  bool IsNumber() const { return value_->is_number(); }
  bool IsNull() const { return value_->is_null(); }

  bool Has(std::string_view key) const;
  Field Get(std::string_view key) const;  // the key must be there
  std::optional<Field> Find(std::string_view key) const;
  std::size_t Size() const;  // of an array
  Field Item(std::size_t index) const;

  double Number() const;
  double Number(std::string_view key, double fallback) const;
  double NumberIn(double low, double high) const;
  double NumberIn(std::string_view key, double fallback, double low, double high) const;
  int Integer(std::string_view key, int fallback, int low, int high) const;
  std::string String() const;
  std::string String(std::string_view key, const std::string& fallback) const;
  bool Bool(std::string_view key, bool fallback) const;
  std::vector<double> Numbers(std::size_t count) const;  // an array of exactly count numbers

  // An object may hold only these keys: a misspelt field is an error, not a silent default.
  void AllowOnly(std::initializer_list<std::string_view> keys) const;
  void AllowOnly(const std::vector<std::string_view>& keys) const;

  [[noreturn]] void Fail(const std::string& message) const;

 private:
  std::string Child(std::string_view key) const;
  const json* value_;
  const std::string* file_;
  std::string path_;
};

// Owns the documents that Fields point into.
class RecipeFiles {
 public:
  // Reads a recipe; "$name" strings are replaced from vars (an object, or null for none).
  Field Load(const std::filesystem::path& file, const json& vars = json());
  // Every file read so far, for dependency lists.
  const std::vector<std::filesystem::path>& Used() const { return used_; }

 private:
  std::deque<std::pair<std::string, json>> docs_;
  std::vector<std::filesystem::path> used_;
};

// Replaces "$name" strings anywhere in value; an unknown name is an error at that field.
json Substitute(const json& value, const json& vars, const std::string& file, const std::string& path);

}  // namespace tarvix::assetgen
