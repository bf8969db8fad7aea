/*
 * Opens a zip archive of game content, checks it, and later hands its sprites, clips, texts and
 * templates to an engine's store. Open and OpenFile unpack the entries through ReadEntries, then
 * ReadManifest indexes them; a failure in either drops the half-filled bundle. LoadTemplate adds
 * the assets before it builds, since descriptions refer to them by name, while BuildsIn rehearses
 * the build in another engine and leaves the bundle unchanged. Release drops the entry bytes,
 * after which loading and building are refused. BundleOpenJob runs the opening as a job and gives
 * up the finished bundle once.
 */
#include "platform/bundle/asset_bundle.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/content/content_loader.h"
#include "platform/content/content_source.h"
#include "platform/engine.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::platform {
namespace {

using nlohmann::json;

// Owns an open archive on every way out of a function. Discarding instead of closing fits reading:
// nothing is written back, and the source the archive took over is freed with it.
struct ZipArchive {
  zip_t* archive = nullptr;
  ~ZipArchive() {
    if (archive) zip_discard(archive);
  }
};

struct ZipFile {
  zip_file_t* file = nullptr;
  ~ZipFile() {
    if (file) zip_fclose(file);
  }
};

// Always returns false, so a bool function can report and leave in one statement; functions that
// return a pointer ignore the value and return nullptr themselves. A caller that wants no message
// passes null.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// The deepest nesting of lists and objects in a parsed description, the root
// counting as 1. Counted with a list of its own, not by recursion, and given up
// as soon as it passes `cap`.
int NestingDepth(const json& doc, int cap) {
  std::vector<std::pair<const json*, int>> pending{{&doc, 1}};
  int deepest = 0;
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    // Plain values add no level: {"a": [1]} gives 1 for the object and 2 for the list, and the
    // number is skipped, so the result is 2. Children go one level deeper than their parent, so
    // the result cannot exceed cap + 1.
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth);
    if (deepest > cap) break;
    for (const json& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// Names a description refers to by `kind` ({"template": name}, {"sprite":
// name}, ...), anywhere in it.
void References(const json& doc, const char* kind, std::set<std::string>& out) {
  std::vector<const json*> pending{&doc};
  while (!pending.empty()) {
    const json& node = *pending.back();
    pending.pop_back();
    if (node.is_object()) {
      // A reference is an object with this one key and a text value. {"sprite": "coin"} counts;
      // {"sprite": "coin", "width": 2} does not, though its children are still searched.
      if (auto it = node.find(kind); it != node.end() && it->is_string() && node.size() == 1) {
        out.insert(it->get<std::string>());
      }
    }
    if (node.is_structured()) {
      for (const json& child : node) pending.push_back(&child);
    }
  }
}

void TemplateReferences(const json& doc, std::set<std::string>& out) { References(doc, "template", out); }

std::set<std::string> Referred(const json& doc, const char* kind) {
  std::set<std::string> names;
  References(doc, kind, names);
  return names;
}

}  // namespace

// Numbers bundles from 1 within the process. The counter is atomic because bundles may be opened
// by several jobs at once; relaxed order is enough, as the number has to be unique and orders
// nothing else.
AssetBundle::AssetBundle() : id_([] {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}()) {}

namespace {

using Entries = std::map<std::string, std::string, std::less<>>;

// Every entry of an open archive, decompressed, after every name and size was
// checked against the limits without decompressing a single byte.
bool ReadEntries(zip_t* archive, std::uint64_t archiveSize, const BundleLimits& limits, Entries& entries,
                 std::string* error) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // The sign is tested first: a negative count cast to unsigned would turn into a huge number.
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries) {
    return Fail(error, "asset bundle: " + std::to_string(count) + " entries, more than the limit of " +
                           std::to_string(limits.maxEntries));
  }
  struct Planned {
    zip_uint64_t index;
    std::string name;
    zip_uint64_t size;
  };
  std::vector<Planned> planned;
  std::set<std::string, std::less<>> seen;
  std::uint64_t total = 0;
  const bool ratioCapped = limits.maxRatio > 0;
  // The whole archive may unpack to the ratio times its size, or to the fixed allowance if that is
  // larger. With a ratio of 100, a 50,000 byte archive gets 5,000,000 bytes unless the allowance
  // is higher. A ratio of 0 turns both ratio checks off.
  const std::uint64_t ratioTotal = std::max(kRatioFreeTotalBytes, limits.maxRatio * archiveSize);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
        !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
      return Fail(error, "asset bundle: entry " + std::to_string(i) + " cannot be read");
    }
    std::string name = stat.name;
    const bool folder = !name.empty() && name.back() == '/';
    // The slash goes before the name is checked and recorded, so a folder "a/" and a file "a"
    // collide as duplicates. Folders pass the name checks but are neither unpacked nor counted in
    // the sizes.
    if (folder) name.pop_back();
    if (!IsContentPath(name)) return Fail(error, "asset bundle: unsafe entry name \"" + std::string(stat.name) + "\"");
    if (!seen.insert(name).second) return Fail(error, "asset bundle: entry \"" + name + "\" appears twice");
    if (folder) continue;
    if (stat.size > limits.maxEntrySize) {
      return Fail(error, "asset bundle: entry \"" + name + "\" claims " + std::to_string(stat.size) +
                             " bytes, more than the limit of " + std::to_string(limits.maxEntrySize));
    }
    // An entry that claims zero packed bytes is treated as one byte. With a ratio of 100, an entry
    // packed into 2,000 bytes may unpack to 200,000; one no larger than kRatioFreeEntryBytes skips
    // this test.
    const zip_uint64_t packed = std::max<zip_uint64_t>(stat.comp_size, 1);
    if (ratioCapped && stat.size > kRatioFreeEntryBytes && stat.size > limits.maxRatio * packed) {
      return Fail(error, "asset bundle: entry \"" + name + "\" unpacks from " + std::to_string(stat.comp_size) +
                             " to " + std::to_string(stat.size) + " bytes, more than " + std::to_string(limits.maxRatio) +
                             " to 1");
    }
    // Checked after each addition, and each size is already capped, so the sum cannot pass
    // maxTotalSize by more than one entry's limit before the archive is refused.
    total += stat.size;
    if (total > limits.maxTotalSize) {
      return Fail(error, "asset bundle: entries add up to more than the limit of " +
                             std::to_string(limits.maxTotalSize) + " bytes");
    }
    // Catches what the test per entry lets through: many small entries, each below the ratio-free
    // size, that together unpack to far more than the archive's size justifies.
    if (ratioCapped && total > ratioTotal) {
      return Fail(error, "asset bundle: entries add up to more than " + std::to_string(limits.maxRatio) +
                             " times the archive's " + std::to_string(archiveSize) + " bytes");
    }
    planned.push_back({static_cast<zip_uint64_t>(i), std::move(name), stat.size});
  }
  for (const Planned& p : planned) {
    // Closed at the end of each turn of the loop, so one entry is open at a time and none is left
    // open when the caller discards the archive.
    ZipFile file;
    file.file = zip_fopen_index(archive, p.index, 0);
    if (!file.file) {
      return Fail(error, "asset bundle: entry \"" + p.name + "\" cannot be opened (" + zip_strerror(archive) + ")");
    }
    std::string data(static_cast<std::size_t>(p.size), '\0');
    // One byte more than declared is asked for, so that an entry longer than
    // its directory says is caught rather than silently cut.
    char extra = 0;
    const zip_int64_t got = p.size ? zip_fread(file.file, data.data(), p.size) : 0;
    // Returns 0 when the entry ends where its directory says. libzip compares the checksum on
    // reaching the end of the data, so this read can also come back negative for altered content.
    const zip_int64_t more = zip_fread(file.file, &extra, 1);
    if (got < 0 || static_cast<zip_uint64_t>(got) != p.size || more != 0) {
      return Fail(error, "asset bundle: entry \"" + p.name + "\" is damaged (" + zip_file_strerror(file.file) + ")");
    }
    entries.emplace(p.name, std::move(data));
  }
  return true;
}

}  // namespace

// Narrows the default limits to an archive of known size: for an archiveSize of 5,000 below the
// default cap, 5,001 bytes are refused. The limits on entries and on their total stay at their
// defaults.
BundleLimits SignedBundleLimits(std::uint64_t archiveSize) {
  BundleLimits limits;
  limits.maxArchiveSize = std::min(limits.maxArchiveSize, archiveSize);
  limits.maxRatio = kSignedBundleMaxRatio;
  return limits;
}

// Borrows the bytes: the zip source reads them in place, so they must stay valid until this
// returns. Afterwards the bundle no longer needs them, because its entries are copies.
std::unique_ptr<AssetBundle> AssetBundle::Open(std::string_view bytes, const BundleLimits& limits,
                                               const ImageDecoder& decoder, std::string* error) {
  if (bytes.empty()) {
    Fail(error, "asset bundle: no bytes");
    return nullptr;
  }
  if (bytes.size() > limits.maxArchiveSize) {
    Fail(error, "asset bundle: archive of " + std::to_string(bytes.size()) + " bytes is over the limit");
    return nullptr;
  }
  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
  if (!source) {
    Fail(error, std::string("asset bundle: ") + zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    return nullptr;
  }
  ZipArchive zip;
  // Asks libzip to compare the directory with the entries' own headers, so an archive that
  // contradicts itself fails here, before an entry is read. On success the archive owns the
  // source; on failure it still belongs to this function, which is why the branch below frees it.
  zip.archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
  if (!zip.archive) {
    Fail(error, std::string("asset bundle: not a zip archive (") + zip_error_strerror(&zipError) + ")");
    zip_error_fini(&zipError);
    zip_source_free(source);
    return nullptr;
  }
  zip_error_fini(&zipError);
  std::unique_ptr<AssetBundle> bundle(new AssetBundle());
  if (!ReadEntries(zip.archive, bytes.size(), limits, bundle->entries_, error)) return nullptr;
  if (!bundle->ReadManifest(decoder, error)) return nullptr;
  return bundle;
}

// Takes the same path as Open but starts from a file. The size is checked before the archive is
// opened, and the same figure then serves as the base for the ratio limit.
std::unique_ptr<AssetBundle> AssetBundle::OpenFile(const std::filesystem::path& path, const BundleLimits& limits,
                                                   const ImageDecoder& decoder, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || !FileExists(path)) {
    Fail(error, "asset bundle: no file at " + path.string());
    return nullptr;
  }
  if (size == 0) {
    Fail(error, "asset bundle: no bytes");
    return nullptr;
  }
  if (size > limits.maxArchiveSize) {
    Fail(error, "asset bundle: " + path.string() + " is over the size limit");
    return nullptr;
  }
  // Read from the file as the entries are unpacked: the archive itself is
  // never held in memory beside what it unpacks to.
  int code = 0;
  ZipArchive zip;
  zip.archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!zip.archive) {
    // Opening by path reports a bare code, which has to be turned into an error object before
    // libzip can put it into words.
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, code);
    Fail(error, std::string("asset bundle: not a zip archive (") + zip_error_strerror(&zipError) + ")");
    zip_error_fini(&zipError);
    return nullptr;
  }
  std::unique_ptr<AssetBundle> bundle(new AssetBundle());
  if (!ReadEntries(zip.archive, size, limits, bundle->entries_, error)) return nullptr;
  if (!bundle->ReadManifest(decoder, error)) return nullptr;
  return bundle;
}

// Fills the bundle's index from manifest.json. The lists are worked through in turn and written as
// they go, so a false return leaves the members partly filled and the bundle must be dropped, as
// both callers do.
bool AssetBundle::ReadManifest(const ImageDecoder& decoder, std::string* error) {
  const std::string* text = Entry("manifest.json");
  if (!text) return Fail(error, "asset bundle: no manifest.json");
  std::string why;
  std::optional<Manifest> manifest = platform::ReadManifest(*text, "manifest.json", &why);
  if (!manifest) return Fail(error, "asset bundle: " + why);
  // Unlike a folder's, a bundle's files are all at hand: one it names but
  // lacks is a broken bundle, not a picture or a sound to do without.
  auto held = [&](const std::string& file, const std::string& where) {
    // An empty file name passes: a sprite or a clip may come without a file. A name that is given
    // must match an entry.
    if (file.empty() || Entry(file)) return true;
    return Fail(error, "asset bundle: " + where + ": manifest names missing entry \"" + file + "\"");
  };
  for (auto& [sprite, where] : manifest->sprites) {
    if (!held(sprite.image, where)) return false;
    // Decoding is optional. Without a decoder, or when it yields nothing, the sprite is still
    // taken and Picture returns null for it. The picture is filed before the sprite is moved away
    // below, while its name can still be read.
    if (decoder && !sprite.image.empty()) {
      if (DecodedImage picture = decoder(*Entry(sprite.image))) pictures_[sprite.name] = std::move(picture);
    }
    // sprite.image names the entry until the store takes it under a name of its own.
    assets_[sprite.name] = AssetKind::Sprite;
    sprites_.push_back(std::move(sprite));
  }
  for (auto& [clip, where] : manifest->clips) {
    if (!held(clip.file, where)) return false;
    assets_[clip.name] = AssetKind::Clip;
    clips_.push_back(std::move(clip));
  }
  for (const auto& [listed, where] : manifest->texts) {
    // Stricter than for sprites and clips: a text needs an entry. This message replaces the one
    // held() may have written.
    if (listed.file.empty() || !held(listed.file, where)) {
      return Fail(error, "asset bundle: " + where + ": text \"" + listed.name + "\" names no entry of the bundle");
    }
    assets_[listed.name] = AssetKind::Text;
    texts_.push_back({listed.name, *Entry(listed.file)});
  }
  for (const auto& [path, where] : manifest->templates) {
    const std::string* description = Entry(path);
    if (!description) return Fail(error, "asset bundle: " + where + ": manifest names missing entry \"" + path + "\"");
    // Parsing and freeing do not recurse; everything after them may.
    const json doc = json::parse(*description, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Fail(error, "asset bundle: " + path + " is not a JSON object");
    const auto name = doc.find("name");
    if (name != doc.end() && !name->is_string()) return Fail(error, "asset bundle: " + path + ": root.name: expected a text");
    // Templates are filed under the name in their root, not under their path. A description
    // without a name is filed as "Object".
    const std::string templateName = name != doc.end() ? name->get<std::string>() : std::string("Object");
    if (NestingDepth(doc, kMaxDescriptionNesting) > kMaxDescriptionNesting) {
      return Fail(error, "asset bundle: template \"" + templateName + "\" (" + path + ") nests deeper than " +
                             std::to_string(kMaxDescriptionNesting) + " levels");
    }
    assets_[templateName] = AssetKind::Template;
    templates_[templateName] = path;
  }
  return true;
}

bool AssetBundle::Contains(std::string_view name) const { return assets_.find(name) != assets_.end(); }

bool AssetBundle::Contains(std::string_view name, AssetKind kind) const {
  auto it = assets_.find(name);
  return it != assets_.end() && it->second == kind;
}

// Names come out sorted, as the entries are kept in a map; after Release the list is empty.
std::vector<std::string> AssetBundle::EntryNames() const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : entries_) names.push_back(name);
  return names;
}

const std::string* AssetBundle::TemplateDescription(std::string_view name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : Entry(it->second);
}

// The pointer leads into the bundle's own map and is good until Release clears it.
// TemplateDescription hands out the same kind of pointer.
const std::string* AssetBundle::Entry(std::string_view path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

DecodedImage AssetBundle::Picture(std::string_view spriteName) const {
  auto it = pictures_.find(spriteName);
  return it == pictures_.end() ? nullptr : it->second;
}

// Adds sprites, clips and texts once; a repeat call succeeds without adding anything. The release
// check comes first, so a released bundle fails here even if its assets were loaded before.
bool AssetBundle::LoadAssets(Engine& engine, std::string* error) {
  if (released_) return Fail(error, "asset bundle: already released");
  if (assetsLoaded_) return true;
  AssetStore& store = engine.Assets();
  // Pictures and sounds live in the bundle's memory, not in a folder: the
  // store's entries carry their bytes, which outlive the bundle's release. An
  // entry the manifest names but the archive lacks leaves a flat shape or a
  // silent clip.
  // Each bundle's files get names of their own: two bundles may hold
  // different pictures under one path.
  const std::string prefix = std::string(AssetStore::kMemoryFilePrefix) + std::to_string(id_) + "/";
  auto held = [&](const std::string& path) {
    const std::string* entry = path.empty() ? nullptr : Entry(path);
    if (!entry) return std::string();
    store.AddMemoryFile(prefix + path, std::make_shared<const std::string>(*entry));
    return prefix + path;
  };
  // Works on copies: the bundle's own records keep the entry paths, while the store gets the
  // prefixed names.
  for (Sprite sprite : sprites_) {
    sprite.image = held(sprite.image);
    store.AddSprite(std::move(sprite));
  }
  for (AudioClip clip : clips_) {
    clip.file = held(clip.file);
    store.AddClip(std::move(clip));
  }
  for (const TextAsset& text : texts_) store.AddText(text);
  assetsLoaded_ = true;
  return true;
}

// The assets go in first because a description's references resolve by name against the store.
// built_ remembers what earlier calls built, so shared templates are not built again.
SceneObject* AssetBundle::LoadTemplate(Engine& engine, std::string_view name, std::string* error) {
  if (!LoadAssets(engine, error)) return nullptr;
  return BuildTemplate(engine, name, built_, error);
}

bool AssetBundle::BuildsIn(Engine& scratch, const std::vector<std::string>& names, std::string* error) const {
  if (released_) return Fail(error, "asset bundle: already released");
  // Only names: a reference resolves by name, and the bytes would cost a copy
  // of every picture at every check.
  AssetStore& store = scratch.Assets();
  for (Sprite sprite : sprites_) {
    sprite.image.clear();
    store.AddSprite(std::move(sprite));
  }
  for (AudioClip clip : clips_) {
    clip.file.clear();
    store.AddClip(std::move(clip));
  }
  for (const TextAsset& text : texts_) store.AddText(text);
  // What the bundle refers to but lacks, the game's own content may hold (its
  // game values text, say): the game resolves such names there, which this
  // engine cannot see, so each stands in as an empty asset of its name.
  for (const auto& [name, path] : templates_) {
    const json doc = json::parse(*Entry(path), nullptr, false);
    for (const std::string& sprite : Referred(doc, "sprite")) {
      if (!store.FindSprite(sprite)) store.AddSprite(Sprite{sprite, 1.0f, 1.0f, {}});
    }
    for (const std::string& clip : Referred(doc, "clip")) {
      if (!store.FindClip(clip)) store.AddClip(AudioClip{clip, 0.25f, {}});
    }
    for (const std::string& text : Referred(doc, "text")) {
      if (!store.FindText(text)) store.AddText(TextAsset{text, {}});
    }
    for (const std::string& other : Referred(doc, "template")) {
      if (!templates_.count(other) && !store.FindTemplate(other)) {
        store.AddTemplate(other, scratch.GetScene().CreateTemplate(other));
      }
    }
  }
  // Shared by all the names, so a template already built as a reference of an earlier name is not
  // built a second time.
  std::set<std::string, std::less<>> built;
  for (const std::string& name : names) {
    std::string why;
    if (BuildTemplate(scratch, name, built, &why)) continue;
    constexpr std::string_view kPrefix = "asset bundle: ";
    // Keeps the prefix from appearing twice: "asset bundle: no template named "X"" ends up as
    // "asset bundle: template "X" does not build: no template named "X"".
    if (why.starts_with(kPrefix)) why.erase(0, kPrefix.size());
    return Fail(error, "asset bundle: template \"" + name + "\" does not build: " + why);
  }
  return true;
}

// Gathers the template and the bundle's templates it reaches that are not yet built, loads them in
// one call, then looks up the one asked for. Callers must have ruled out a released bundle, since
// the entries are read without a null check.
SceneObject* AssetBundle::BuildTemplate(Engine& engine, std::string_view name, std::set<std::string, std::less<>>& built,
                                        std::string* error) const {
  auto it = templates_.find(name);
  if (it == templates_.end()) {
    Fail(error, "asset bundle: no template named \"" + std::string(name) + "\"");
    return nullptr;
  }
  // A template may refer to other templates of the bundle: those not yet in
  // the store are built with it, together, as a content folder's are.
  std::vector<std::string> names;
  std::set<std::string, std::less<>> wanted;
  std::vector<std::string> pending{it->first};
  while (!pending.empty()) {
    std::string t = std::move(pending.back());
    pending.pop_back();
    // Skips what is already built, what the bundle does not hold, and what is already gathered;
    // the last keeps circular references from looping. If A refers to B and C, and B back to A,
    // the order is A, C, B, and the second A is dropped.
    if (built.count(t) || !templates_.count(t) || !wanted.insert(t).second) continue;
    names.push_back(t);
    std::set<std::string> refs;
    TemplateReferences(json::parse(*Entry(templates_.at(t)), nullptr, false), refs);
    pending.insert(pending.end(), refs.begin(), refs.end());
  }
  std::vector<TemplateFile> files;
  for (const std::string& t : names) files.push_back({*Entry(templates_.at(t)), "bundle:" + templates_.at(t)});
  if (!LoadTemplates(engine, files, error)) return nullptr;
  // Marked after the load succeeded, so templates from a failed load are tried again on the next
  // call.
  built.insert(names.begin(), names.end());
  return engine.Assets().FindTemplate(it->first);
}

// Frees the bulk of the memory for good. The index stays, so Contains still answers, and loaded
// assets are unaffected because the store has its own copies. Pointers obtained from Entry or
// TemplateDescription are invalid from here on.
void AssetBundle::Release() {
  entries_.clear();
  pictures_.clear();
  released_ = true;
}

std::shared_ptr<BundleOpenJob> BundleOpenJob::Launch(std::function<std::unique_ptr<AssetBundle>(std::string*)> open) {
  std::shared_ptr<BundleOpenJob> job(new BundleOpenJob());
  // A plain pointer: the work does not keep the job alive, and it writes its result straight into
  // this object, which must therefore stay in place until the work is done.
  BundleOpenJob* self = job.get();
  // The work touches only the job's own result fields until it is done; the
  // frame loop reads them only after Done().
  job->work_ = Job::Start([self, open = std::move(open)] { self->bundle_ = open(&self->error_); });
  return job;
}

// The bytes move into the work itself, because Open borrows them for as long as it runs.
std::shared_ptr<BundleOpenJob> BundleOpenJob::Start(std::string bytes, BundleLimits limits, ImageDecoder decoder) {
  return Launch([bytes = std::move(bytes), limits, decoder = std::move(decoder)](std::string* error) {
    return AssetBundle::Open(bytes, limits, decoder, error);
  });
}

// Shares the bytes instead of copying them; the work's reference keeps them alive behind the view.
// The pointer must not be null.
std::shared_ptr<BundleOpenJob> BundleOpenJob::Start(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                    BundleLimits limits, ImageDecoder decoder) {
  return Launch([bytes = std::move(bytes), limits, decoder = std::move(decoder)](std::string* error) {
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return AssetBundle::Open(view, limits, decoder, error);
  });
}

std::shared_ptr<BundleOpenJob> BundleOpenJob::StartFile(std::filesystem::path path, BundleLimits limits,
                                                        ImageDecoder decoder) {
  return Launch([path = std::move(path), limits, decoder = std::move(decoder)](std::string* error) {
    return AssetBundle::OpenFile(path, limits, decoder, error);
  });
}

// Blocks until the work is done if it is called early. The bundle is moved out, so a second call
// returns null, as does the first when opening failed.
std::unique_ptr<AssetBundle> BundleOpenJob::Take() {
  work_.Wait();
  return std::move(bundle_);
}

}  // namespace tarvix::platform
