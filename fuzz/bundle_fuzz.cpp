// The asset bundle with a template described by the input, inside a valid zip
// with a valid manifest, so that every input reaches the template checks, the
// game's gate and the template walk. The input's first line names the entry
// the description takes: one of the game's own templates, which it replaces,
// or a new one, which the manifest then lists too. The rest of the bundle is
// the game's built-in content (its pictures and sounds left out: the gate and
// the binding read their names, not their bytes).
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "game_bundle_use.h"
#include "platform/storage/atomic_file.h"

namespace {

using nlohmann::json;

struct Content {
  json manifest;
  std::map<std::string, std::string> files;  // entry path -> bytes, the manifest aside
};

std::string Read(const std::filesystem::path& path) {
  std::optional<std::string> bytes = tarvix::platform::ReadWholeFile(path);
  if (!bytes) std::abort();
  return *bytes;
}

const Content& BuiltIn() {
  static const Content content = [] {
    const std::filesystem::path dir = TARVIX_ASSET_DIR;
    Content c;
    c.manifest = json::parse(Read(dir / "manifest.json"));
    for (json& sprite : c.manifest["sprites"]) sprite.erase("image");
    for (json& clip : c.manifest["clips"]) clip.erase("file");
    for (const json& text : c.manifest["texts"]) c.files[text["file"]] = Read(dir / text["file"].get<std::string>());
    for (const json& path : c.manifest["templates"]) c.files[path] = Read(dir / path.get<std::string>());
    return c;
  }();
  return content;
}

// A stored (uncompressed) zip of the entries, made in memory.
std::string Zip(const std::map<std::string, std::string>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
  if (!archive) std::abort();
  zip_source_keep(memory);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // A name the writer itself refuses (it cannot be in any archive): nothing to open.
      zip_source_free(source);
      zip_discard(archive);
      zip_source_free(memory);
      zip_error_fini(&error);
      return {};
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) std::abort();
  zip_stat_t stat;
  std::string out;
  if (zip_source_stat(memory, &stat) != 0 || zip_source_open(memory) != 0) std::abort();
  out.resize(static_cast<std::size_t>(stat.size));
  if (zip_source_read(memory, out.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) std::abort();
  zip_source_close(memory);
  zip_source_free(memory);
  zip_error_fini(&error);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string path(input.substr(0, newline));
  if (path.empty() || path == "manifest.json" || path.find('\0') != std::string::npos) return 0;

  const Content& content = BuiltIn();
  std::map<std::string, std::string> entries = content.files;
  const bool replaces = entries.count(path) > 0;
  entries[path] = std::string(input.substr(newline + 1));
  json manifest = content.manifest;
  if (!replaces) manifest["templates"].push_back(path);
  // A path that is not UTF-8 is written replaced, and then names no entry.
  entries["manifest.json"] = manifest.dump(-1, ' ', false, json::error_handler_t::replace);

  const std::string bytes = Zip(entries);
  if (!bytes.empty()) tarvix::fuzz::UseGameBundle(bytes);
  return 0;
}
