/*
 * Loads JSON recipes and gives typed, checked access to their values, with errors that name the
 * file and the field. Load parses a file, fills in its variables, stores the finished document and
 * returns a Field for its root; from there Get and Item step down, extending the path as they go.
 * The typed readers test a value's kind and range before converting it, and Fail turns a complaint
 * into a RecipeError at the current path.
 */
#include "assetgen/recipe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace tarvix::assetgen {

namespace {

std::string Describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a truth value";
    case json::value_t::string: return "the text \"" + value.get<std::string>() + "\"";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "the number " + value.dump();
  }
}

std::string Joined(const std::vector<std::string_view>& keys) {
  std::string out;
  for (std::string_view k : keys) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

}  // namespace

// The base class is built first, from the arguments while they are still whole; the members take
// them over afterwards. An empty field leaves out the middle part, giving "blue.json: message".
RecipeError::RecipeError(std::string file, std::string field, std::string message)
    : std::runtime_error(file + (field.empty() ? std::string() : ": " + field) + ": " + message),
      file_(std::move(file)),
      field_(std::move(field)),
      message_(std::move(message)) {}

// The value and the file name are held by pointer, so neither may be a temporary; the path is the
// Field's own.
Field::Field(const json& value, const std::string& file, std::string path)
    : value_(&value), file_(&file), path_(std::move(path)) {}

std::string Field::Child(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void Field::Fail(const std::string& message) const { throw RecipeError(*file_, path_, message); }

// False for anything but an object, so the readers with a fallback return it there too. A key
// holding null does count as present, and a typed read of it then fails.
bool Field::Has(std::string_view key) const { return value_->is_object() && value_->contains(key); }

Field Field::Get(std::string_view key) const {
  if (!value_->is_object()) Fail("expected an object, found " + Describe(*value_));
  auto it = value_->find(key);
  // The error names the absent child, not the object that lacks it.
  if (it == value_->end()) throw RecipeError(*file_, Child(key), "missing");
  return Field(*it, *file_, Child(key));
}

std::optional<Field> Field::Find(std::string_view key) const {
  if (!Has(key)) return std::nullopt;
  return Get(key);
}

std::size_t Field::Size() const {
  if (!value_->is_array()) Fail("expected a list, found " + Describe(*value_));
  return value_->size();
}

Field Field::Item(std::size_t index) const {
  if (index >= Size()) Fail("has no item " + std::to_string(index));
  return Field((*value_)[index], *file_, path_ + "[" + std::to_string(index) + "]");
}

double Field::Number() const {
  if (!value_->is_number()) Fail("expected a number, found " + Describe(*value_));
  const double v = value_->get<double>();
  // NaN must stop here: it compares false with both limits and would pass the range test in
  // NumberIn.
  if (!std::isfinite(v)) Fail("expected a finite number");
  return v;
}

double Field::Number(std::string_view key, double fallback) const {
  if (!Has(key)) return fallback;
  return Get(key).Number();
}

double Field::NumberIn(double low, double high) const {
  const double v = Number();
  if (v < low || v > high) {
    std::ostringstream out;
    out << "must be from " << low << " to " << high << ", found " << v;
    Fail(out.str());
  }
  return v;
}

double Field::NumberIn(std::string_view key, double fallback, double low, double high) const {
  if (!Has(key)) return fallback;
  return Get(key).NumberIn(low, high);
}

// The range is tested before the cast, so the value is sure to fit an int. With limits 1 to 8, 9
// fails on range and 3.5 fails on being whole. The fallback is returned unchecked.
int Field::Integer(std::string_view key, int fallback, int low, int high) const {
  if (!Has(key)) return fallback;
  const Field f = Get(key);
  const double v = f.NumberIn(low, high);
  if (v != std::floor(v)) f.Fail("expected a whole number");
  return static_cast<int>(v);
}

std::string Field::String() const {
  if (!value_->is_string()) Fail("expected a text, found " + Describe(*value_));
  return value_->get<std::string>();
}

std::string Field::String(std::string_view key, const std::string& fallback) const {
  if (!Has(key)) return fallback;
  return Get(key).String();
}

bool Field::Bool(std::string_view key, bool fallback) const {
  if (!Has(key)) return fallback;
  const Field f = Get(key);
  if (!f.Json().is_boolean()) f.Fail("expected true or false, found " + Describe(f.Json()));
  return f.Json().get<bool>();
}

std::vector<double> Field::Numbers(std::size_t count) const {
  if (Size() != count) Fail("expected a list of " + std::to_string(count) + " numbers");
  std::vector<double> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(Item(i).Number());
  return out;
}

void Field::AllowOnly(std::initializer_list<std::string_view> keys) const {
  AllowOnly(std::vector<std::string_view>(keys));
}

void Field::AllowOnly(const std::vector<std::string_view>& keys) const {
  if (!value_->is_object()) Fail("expected an object, found " + Describe(*value_));
  for (auto it = value_->begin(); it != value_->end(); ++it) {
    if (std::find(keys.begin(), keys.end(), std::string_view(it.key())) == keys.end()) {
      throw RecipeError(*file_, Child(it.key()), "unknown field (known here: " + Joined(keys) + ")");
    }
  }
}

// Works on whole strings: if w is 40, "$w" becomes the number 40 with its type kept, while "a$w"
// and a lone "$" stay as they are. Object keys are untouched, and a replacement is not searched
// again for further names.
json Substitute(const json& value, const json& vars, const std::string& file, const std::string& path) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s.size() > 1 && s[0] == '$') {
      const std::string name = s.substr(1);
      if (!vars.is_object() || !vars.contains(name)) throw RecipeError(file, path, "unknown variable " + s);
      return vars[name];
    }
    return value;
  }
  if (value.is_array()) {
    json out = json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
      out.push_back(Substitute(value[i], vars, file, path + "[" + std::to_string(i) + "]"));
    }
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      out[it.key()] = Substitute(it.value(), vars, file, path.empty() ? it.key() : path + "." + it.key());
    }
    return out;
  }
  return value;
}

Field RecipeFiles::Load(const std::filesystem::path& file, const json& vars) {
  const std::string name = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw RecipeError(name, "", "cannot read the file");
  std::stringstream buffer;
  buffer << in.rdbuf();
  // The last two arguments ask for no exceptions and for comments to be skipped; a failed parse
  // gives a discarded value instead.
  json doc = json::parse(buffer.str(), nullptr, false, true);
  if (doc.is_discarded()) {
    // Parse again with exceptions for the position of the fault.
    try {
      const json again = json::parse(buffer.str(), nullptr, true, true);
      (void)again;
    } catch (const json::parse_error& e) {
      throw RecipeError(name, "", std::string("not valid JSON: ") + e.what());
    }
    throw RecipeError(name, "", "not valid JSON");
  }
  if (!doc.is_object()) throw RecipeError(name, "", "a recipe must be a JSON object");
  // The file's own "vars" are defaults: resolved against what the caller passes,
  // then overridden by it.
  json scope = vars.is_object() ? vars : json::object();
  if (doc.contains("vars")) {
    if (!doc["vars"].is_object()) throw RecipeError(name, "vars", "expected an object");
    // Defaults see just the caller's variables, so one default cannot refer to another in the same
    // block unless the caller passes that name. They are resolved even when the caller overrides
    // them.
    json own = Substitute(doc["vars"], scope, name, "vars");
    for (auto it = own.begin(); it != own.end(); ++it) {
      if (!scope.contains(it.key())) scope[it.key()] = it.value();
    }
  }
  doc = Substitute(doc, scope, name, "");
  // Reached once parsing and substitution have succeeded. A recipe loaded twice is listed twice.
  used_.push_back(file);
  // A deque keeps references to its elements valid when it grows at the end, so Fields from
  // earlier loads survive this one. A vector could move the documents from under them.
  docs_.emplace_back(name, std::move(doc));
  return Field(docs_.back().second, docs_.back().first, "");
}

}  // namespace tarvix::assetgen
