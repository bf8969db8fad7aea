/*
 * Compares the manifest with what the recipes would produce, or brings it into line with them.
 * ReadExpectations turns the recipe folders into lists of names, paths and lengths, and both
 * CheckManifest and UpdateManifest take that result and look up each entry by name. Checking
 * collects every difference and writes nothing. Updating edits the parsed document in memory and
 * writes it back through Print, and only if a field changed. The document type keeps keys in their
 * order in the file, so a rewrite does not shuffle them.
 */
#include "assetgen/manifest.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assetgen/output_file.h"
#include "assetgen/sprite.h"
#include "assetgen/synth.h"

namespace tarvix::assetgen {

namespace {

using ordered = nlohmann::ordered_json;

// Wider than the rounding in UpdateManifest, which shifts a length by at most 0.00005, so a
// manifest just updated also passes the check.
constexpr double kLengthTolerance = 0.0005;  // seconds

std::vector<std::filesystem::path> Recipes(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Parsing runs with exceptions off; a syntax error comes back as a discarded value and is reported
// with the file's name, as is a document that is not an object.
ordered ReadManifest(const std::filesystem::path& manifest) {
  std::ifstream in(manifest, std::ios::binary);
  if (!in) throw std::runtime_error(manifest.string() + ": cannot read the file");
  std::stringstream buffer;
  buffer << in.rdbuf();
  ordered doc = ordered::parse(buffer.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error(manifest.string() + ": not a valid manifest");
  return doc;
}

// Returns a pointer into doc, so setting fields through it changes the document itself. The first
// entry of that name wins. The contains test comes first because [] on a missing key would add it.
ordered* FindEntry(ordered& doc, const char* list, const std::string& name) {
  if (!doc.contains(list) || !doc[list].is_array()) return nullptr;
  for (ordered& entry : doc[list]) {
    if (entry.is_object() && entry.value("name", std::string()) == name) return &entry;
  }
  return nullptr;
}

// Looks one level down: any object or array inside, even an empty one, makes the value not flat.
bool IsFlat(const ordered& v) {
  for (const ordered& item : v) {
    if (item.is_structured()) return false;
  }
  return true;
}

// The manifest's own layout: lists one item a line, small flat objects on one line.
void Print(std::ostringstream& out, const ordered& v, int indent) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
  if (v.is_object()) {
    if (v.empty()) {
      out << "{}";
      return;
    }
    if (IsFlat(v) && v.size() <= 3) {
      std::ostringstream line;
      line << "{";
      for (auto it = v.begin(); it != v.end(); ++it) {
        // Dumping the key as a JSON value gives it its quotes and escapes.
        line << (it == v.begin() ? "" : ", ") << ordered(it.key()).dump() << ": " << it.value().dump();
      }
      line << "}";
      // The limit counts the indentation and the object, not a key printed before it: at indent 4
      // the object may take 96 characters. A longer one falls through to one field a line.
      if (indent + line.str().size() <= 100) {
        out << line.str();
        return;
      }
    }
    out << "{\n";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out << ",\n";
      first = false;
      out << inner << ordered(it.key()).dump() << ": ";
      Print(out, it.value(), indent + 2);
    }
    out << "\n" << pad << "}";
    return;
  }
  if (v.is_array()) {
    if (v.empty()) {
      out << "[]";
      return;
    }
    out << "[\n";
    for (std::size_t i = 0; i < v.size(); ++i) {
      out << inner;
      Print(out, v[i], indent + 2);
      out << (i + 1 < v.size() ? ",\n" : "\n");
    }
    out << pad << "]";
    return;
  }
  out << v.dump();
}

}  // namespace

std::string SpriteFile(const std::string& prefix, const std::filesystem::path& recipe) {
  return prefix + "/sprites/" + recipe.stem().string() + ".png";
}

std::string SoundFile(const std::string& prefix, const std::filesystem::path& recipe) {
  return prefix + "/sounds/" + recipe.stem().string() + ".wav";
}

// Entry names come from inside the recipes, while output paths come from the recipes' file names,
// so the two may differ.
Expectations ReadExpectations(const std::filesystem::path& recipeRoot, const std::string& prefix) {
  Expectations e;
  for (const auto& recipe : Recipes(recipeRoot / "sprites")) {
    e.sprites.push_back({SpriteRecipeName(recipe), SpriteFile(prefix, recipe)});
  }
  for (const auto& recipe : Recipes(recipeRoot / "sounds")) {
    const SoundRecipeInfo info = ReadSoundRecipeInfo(recipe);
    e.clips.push_back({info.name, SoundFile(prefix, recipe), info.seconds});
  }
  return e;
}

std::vector<std::string> CheckManifest(const std::filesystem::path& manifest, const Expectations& expected) {
  ordered doc = ReadManifest(manifest);
  std::vector<std::string> problems;
  const std::string where = manifest.string() + ": ";
  for (const ExpectedSprite& s : expected.sprites) {
    const ordered* entry = FindEntry(doc, "sprites", s.name);
    if (entry == nullptr) {
      problems.push_back(where + "no sprite \"" + s.name + "\", though a recipe makes it");
    } else if (entry->value("image", std::string()) != s.image) {
      problems.push_back(where + "sprite \"" + s.name + "\": \"image\" is \"" + entry->value("image", std::string()) +
                         "\", should be \"" + s.image + "\"");
    }
  }
  for (const ExpectedClip& c : expected.clips) {
    const ordered* entry = FindEntry(doc, "clips", c.name);
    if (entry == nullptr) {
      problems.push_back(where + "no clip \"" + c.name + "\", though a recipe makes it");
      continue;
    }
    if (entry->value("file", std::string()) != c.file) {
      problems.push_back(where + "clip \"" + c.name + "\": \"file\" is \"" + entry->value("file", std::string()) +
                         "\", should be \"" + c.file + "\"");
    }
    // A missing or non-numeric length becomes -1, which lies outside the tolerance for any real
    // duration and so gets reported.
    const double length = entry->contains("length") && (*entry)["length"].is_number() ? (*entry)["length"].get<double>() : -1;
    if (std::abs(length - c.length) > kLengthTolerance) {
      std::ostringstream msg;
      msg << where << "clip \"" << c.name << "\": \"length\" is " << length << ", the sound lasts " << c.length << " s";
      problems.push_back(msg.str());
    }
  }
  return problems;
}

// A recipe without a manifest entry throws here, where CheckManifest would list it. The file is
// written after all entries are done, so such a failure leaves it untouched.
int UpdateManifest(const std::filesystem::path& manifest, const Expectations& expected) {
  ordered doc = ReadManifest(manifest);
  int changed = 0;
  // Assigns only when the value differs, so the count covers real changes.
  auto set = [&](ordered& entry, const char* key, const ordered& value) {
    if (!entry.contains(key) || entry[key] != value) {
      entry[key] = value;
      ++changed;
    }
  };
  for (const ExpectedSprite& s : expected.sprites) {
    ordered* entry = FindEntry(doc, "sprites", s.name);
    if (entry == nullptr) throw std::runtime_error(manifest.string() + ": no sprite \"" + s.name + "\" to give its image");
    set(*entry, "image", s.image);
  }
  for (const ExpectedClip& c : expected.clips) {
    ordered* entry = FindEntry(doc, "clips", c.name);
    if (entry == nullptr) throw std::runtime_error(manifest.string() + ": no clip \"" + c.name + "\" to give its file");
    set(*entry, "file", c.file);
    // Keeps four decimals: 1.234567 becomes 12345.67, rounds to 12346 and is stored as 1.2346.
    const double rounded = std::round(c.length * 10000.0) / 10000.0;
    // Compares within the tolerance, unlike the exact test in set, so a length that is close
    // enough does not cause a rewrite.
    if (!entry->contains("length") || !(*entry)["length"].is_number() ||
        std::abs((*entry)["length"].get<double>() - c.length) > kLengthTolerance) {
      (*entry)["length"] = rounded;
      ++changed;
    }
  }
  // With nothing changed the file is not written, so its layout and modification time stay as they
  // are.
  if (changed > 0) {
    std::ostringstream out;
    Print(out, doc, 0);
    out << "\n";
    const std::string text = out.str();
    WriteFile(manifest, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  return changed;
}

}  // namespace tarvix::assetgen
