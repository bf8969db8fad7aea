/*
 * Builds, signs and checks the files of a game release. Release validates its options, then runs
 * Pack, Sign and WriteRecord in that order and writes the main document last, because each record
 * is computed from a file already on disk and the main document points at the finished files.
 * VerifyRelease walks the same chain backwards: main document, record, file bytes, then the file's
 * own format. The two sides share no state in memory, only the file names from the Release...Name
 * functions and the JSON keys under mainData, so a change to either must be made on both sides.
 * Failures travel as PublishError, except that VerifyRelease collects per-file problems in its
 * report.
 */
#include "publish/publish.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "controller/game_content_check.h"
#include "platform/content/content_loader.h"
#include "platform/bundle/asset_bundle.h"
#include "platform/content/content_source.h"
#include "platform/json/json.h"
#include "platform/json/read_version.h"
#include "platform/module/module_abi.h"
#include "platform/module/module_file.h"
#include "platform/module/module_machine.h"
#include "platform/module/release_digest.h"
#include "platform/module/release_record.h"
#include "platform/module/release_rules.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/safe_name.h"

namespace tarvix::publish {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// `what` only names the file's role in the error text, so each caller's message says which input
// was missing.
std::string ReadOrThrow(const fs::path& path, const char* what) {
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) throw PublishError(std::string("cannot read ") + what + " " + path.string());
  return *bytes;
}

void WriteOrThrow(const fs::path& path, std::string_view bytes) {
  // A bare file name such as "out.zip" has an empty parent path and means the current folder, so
  // there is no folder to create.
  if (!path.parent_path().empty() && !platform::EnsureFolder(path.parent_path())) {
    throw PublishError("cannot create folder " + path.parent_path().string());
  }
  std::string error;
  if (!platform::WriteFileAtomically(path, bytes, &error)) throw PublishError(error);
}

// Keygen ends the file with a newline and the text is handed on as read, so SecretKeyFromHex has
// to accept that newline. The 128 hex digits stand for 64 bytes.
platform::SecretKey ReadSecretKey(const fs::path& path) {
  auto key = platform::SecretKeyFromHex(ReadOrThrow(path, "secret key"));
  if (!key) throw PublishError(path.string() + " is not a secret key (expected 128 hex digits)");
  return *key;
}

platform::PublicKey ReadPublicKey(const fs::path& path) {
  auto key = platform::PublicKeyFromHex(ReadOrThrow(path, "public key"));
  if (!key) throw PublishError(path.string() + " is not a public key (expected 64 hex digits)");
  return *key;
}

// FILE.record beside FILE, saying what FILE is under the publisher's key.
fs::path WriteRecord(const fs::path& file, platform::ReleaseKind kind, const std::string& game, int version,
                     const std::string& arch, const fs::path& key) {
  // The size and the digest both come from this one buffer, so the record can't mix two states of
  // the file. The file must have its final content by now, since a later change to it would no
  // longer match the record.
  const std::string bytes = ReadOrThrow(file, "release file");
  platform::ReleaseDigest digest;
  digest.Update(bytes);
  const platform::ReleaseRecord record{kind, game, version, bytes.size(), digest.Digest(), arch};
  const fs::path out = file.parent_path() / ReleaseRecordName(file.filename().string());
  WriteOrThrow(out, platform::SignReleaseRecord(record, ReadSecretKey(key)));
  return out;
}

// The file name at the end of an address's path.
std::string LastSegment(std::string_view url) {
  // Cuts at whichever of '?' and '#' comes first; find gives npos for a missing one, so min picks
  // the other, or keeps the whole text when both are missing. "a/b.zip?v=2#x" is cut at 7 to
  // "a/b.zip", and the next line leaves "b.zip".
  url = url.substr(0, std::min(url.find('?'), url.find('#')));
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name. An
  // address ending in a slash gives an empty name, which the caller has to judge.
  return std::string(url.substr(url.rfind('/') + 1));
}

// Trailing slashes are dropped first, so exactly one separates the parts: "a/b//" with "c.zip"
// gives "a/b/c.zip".
std::string Joined(std::string base, const std::string& name) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + name;
}

}  // namespace

fs::path DevSecretKey() {
  const fs::path dir = TARVIX_DEV_KEY_DIR;
  // Joining onto an empty dir would give the relative path "module.key", which could pick up a key
  // from the current folder. The empty path tells the caller there is no development key.
  return dir.empty() ? fs::path() : dir / "module.key";
}
namespace {

// An installed tool finds the content and the module it was installed with
// beside its own folder; a tool run from its build reads the source tree's.
fs::path Installed(const char* relative, const char* fromBuild) {
  std::error_code ec;
  // The link names the running executable itself, so the lookup doesn't depend on the current
  // folder or on how the tool was started. Where the link can't be read, the build's path is used.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = (self.parent_path() / relative).lexically_normal();
    // An installed copy wins only if it exists. The returned build path isn't checked here, so a
    // missing one shows up when the caller reads it.
    if (fs::exists(beside, ec)) return beside;
  }
  return fromBuild;
}

// The pictures and sounds a manifest names (sprites' images, clips' files),
// read by the game's own manifest reader; none from a manifest it refuses,
// which the bundle's own check then reports.
std::vector<std::string> MediaNamedBy(const fs::path& manifest) {
  std::vector<std::string> names;
  std::string error;
  const std::optional<platform::Manifest> m =
      platform::ReadManifest(platform::ReadWholeFile(manifest).value_or(""), manifest.string(), &error);
  if (!m) return names;
  for (const auto& sprite : m->sprites) {
    // An empty image names no file, so there is nothing to look for in the generated folder.
    if (!sprite.value.image.empty()) names.push_back(sprite.value.image);
  }
  for (const auto& clip : m->clips) {
    if (!clip.value.file.empty()) names.push_back(clip.value.file);
  }
  return names;
}

}  // namespace

fs::path DefaultContentDir() { return Installed(TARVIX_INSTALLED_CONTENT_DIR, TARVIX_DEFAULT_CONTENT_DIR); }
fs::path DefaultGeneratedDir() {
  // An installed tool's content folder holds its own generated files.
  std::error_code ec;
  // equivalent compares the actual folders, not their spelling, so two different paths to the
  // source tree's content still match. An error, such as a folder that doesn't exist, counts as no
  // match and gives no generated folder.
  if (!fs::equivalent(DefaultContentDir(), TARVIX_DEFAULT_CONTENT_DIR, ec) || ec) return {};
  return TARVIX_DEFAULT_GENERATED_DIR;
}
fs::path DefaultModule() { return Installed(TARVIX_INSTALLED_MODULE, TARVIX_DEFAULT_MODULE); }

// Release uses these names both for the files it writes and for the addresses in the main
// document, which keeps the two in step. For the game "Tarvix" the bundle is
// "TarvixAssetBundle.zip".
std::string ReleaseBundleName(const std::string& gameName) { return gameName + "AssetBundle.zip"; }
std::string ReleaseModuleName(const std::string& gameName) { return gameName + "Module.tvxm"; }
std::string ReleaseValuesName(const std::string& gameName) { return gameName + "GameValues.json"; }
// WriteRecord and VerifyRelease both find the record through this function, so the suffix is
// appended to the full name, extension included.
std::string ReleaseRecordName(const std::string& fileName) { return fileName + platform::kReleaseRecordSuffix; }

std::vector<fs::path> Keygen(const fs::path& dir) {
  if (!platform::EnsureFolder(dir)) throw PublishError("cannot create folder " + dir.string());
  const fs::path secret = dir / "module.key";
  const fs::path pub = dir / "module.pub";
  // Either half is enough to stop: replacing one file alone would leave a secret and a public key
  // that don't belong together.
  if (fs::exists(secret) || fs::exists(pub)) throw PublishError(dir.string() + " already holds a key pair; not overwriting it");
  const platform::KeyPair pair = platform::GenerateKeyPair();
  const std::string secretHex = platform::ToHex(pair.secretKey.data(), pair.secretKey.size()) + "\n";
  // Created owner-only from the first byte, never widened afterwards.
  const mode_t old = ::umask(077);
  // The umask belongs to the whole process, so it is put back right after the write and before the
  // throw below; otherwise a failure would leave every later file owner-only.
  std::string error;
  const bool ok = platform::WriteFileAtomically(secret, secretHex, &error);
  ::umask(old);
  if (!ok) throw PublishError(error);
  // A umask can only take permission bits away, so this sets the exact mode, read and write for
  // the owner and nothing else.
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  WriteOrThrow(pub, platform::ToHex(pair.publicKey.data(), pair.publicKey.size()) + "\n");
  return {secret, pub};
}

std::vector<fs::path> Pack(const fs::path& contentDir, const fs::path& out, const std::optional<std::string>& gameName,
                           const std::optional<fs::path>& generatedDir) {
  // Pack collects names and paths, writes a temporary archive, reopens it to check it, and only
  // then moves it to `out`. Every failure before the move leaves an earlier bundle at `out` as it
  // was.
  if (!fs::is_directory(contentDir)) throw PublishError(contentDir.string() + " is not a folder");
  if (!fs::is_regular_file(contentDir / "manifest.json")) throw PublishError(contentDir.string() + " has no manifest.json");
  // Keyed by the name inside the bundle. emplace never replaces an entry, and the content folder
  // is added first, so its files win over generated ones. The map's sorting also makes the entry
  // order independent of the order in which the folder is listed.
  std::map<std::string, fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(contentDir)) {
    // Links are left out: a bundle holds the content folder's own files only.
    if (e.is_symlink() || !e.is_regular_file()) continue;
    // Names are relative to the content folder and use forward slashes, so contentDir/art/a.png
    // becomes "art/a.png".
    const std::string name = fs::relative(e.path(), contentDir).generic_string();
    if (!platform::IsContentPath(name)) throw PublishError("file name not allowed in a bundle: " + name);
    files.emplace(name, e.path());
  }
  // The generated pictures and sounds the manifest names and the folder lacks,
  // as the game run from the build reads them.
  if (const fs::path generated = generatedDir.value_or(DefaultGeneratedDir()); !generated.empty()) {
    if (!fs::is_directory(generated)) throw PublishError(generated.string() + " is not a folder");
    for (const std::string& name : MediaNamedBy(contentDir / "manifest.json")) {
      std::error_code ec;
      // These names come from the manifest's text and not from a folder walk, so they are checked
      // before being joined: an absolute name would replace `generated` altogether, and ".." could
      // lead out of it.
      if (files.contains(name) || !platform::IsContentPath(name)) continue;
      const fs::path file = generated / name;
      // symlink_status doesn't follow links, so a link is left out here just as in the content
      // folder. A file that is absent is skipped without an error.
      if (fs::is_regular_file(fs::symlink_status(file, ec))) files.emplace(name, file);
    }
  }

  if (!out.parent_path().empty() && !platform::EnsureFolder(out.parent_path())) {
    throw PublishError("cannot create folder " + out.parent_path().string());
  }
  // The temporary file sits beside `out`, which lets the final rename replace it in one step
  // within the same folder.
  const fs::path temp = out.string() + ".packing";
  int zipError = 0;
  // Truncating drops whatever an interrupted earlier run left under this name, so no old entries
  // end up in the new bundle.
  zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
  if (!zip) throw PublishError("cannot create " + temp.string());
  for (const auto& [name, file] : files) {
    const std::string path = file.string();
    // Offset 0 and length -1 mean the whole file. libzip reads the data only when the archive is
    // closed, so a file that can't be read may be reported by zip_close and not here.
    zip_source_t* source = zip_source_file(zip, path.c_str(), 0, -1);
    if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // A successful zip_file_add takes over the source; after a failed one it still belongs to
      // this code and must be freed.
      if (source) zip_source_free(source);
      // The message text belongs to the archive handle, so it is copied before zip_discard
      // destroys the handle.
      const std::string why = zip_strerror(zip);
      zip_discard(zip);
      fs::remove(temp);
      throw PublishError("cannot add " + path + ": " + why);
    }
  }
  // A failed zip_close leaves the handle open, so it still has to be discarded. A successful one
  // frees it, and only then is the archive complete enough to reopen.
  if (zip_close(zip) != 0) {
    const std::string why = zip_strerror(zip);
    zip_discard(zip);
    fs::remove(temp);
    throw PublishError("cannot write " + out.string() + ": " + why);
  }
  std::string error;
  const std::unique_ptr<platform::AssetBundle> packed = platform::AssetBundle::OpenFile(temp, {}, {}, &error);
  if (!packed) {
    fs::remove(temp);
    throw PublishError("the packed content is not a usable bundle: " + error);
  }
  // The game's own check, as a player's game applies it before keeping a bundle.
  if (gameName) {
    // A value here is the reason for refusal; an empty optional means the game accepts the bundle.
    if (const std::optional<std::string> why = CheckGameBundle(*packed, *gameName)) {
      fs::remove(temp);
      throw PublishError(contentDir.string() + ": " + *why);
    }
  }
  std::error_code ec;
  fs::rename(temp, out, ec);
  if (ec) {
    fs::remove(temp);
    throw PublishError("cannot write " + out.string() + ": " + ec.message());
  }
  return {out};
}

std::vector<fs::path> Sign(const fs::path& key, const fs::path& module, const fs::path& out) {
  const platform::SecretKey secret = ReadSecretKey(key);
  const std::string payload = ReadOrThrow(module, "module");
  // The literal is split because a hex escape takes in every hex digit that follows, and the E of
  // ELF would be read as part of it.
  if (payload.size() < 4 || payload.compare(0, 4, "\x7f" "ELF") != 0) throw PublishError(module.string() + " is not a shared library");
  // The engine's ABI version goes in with the signature; Verify and VerifyRelease check against
  // the same constant, so a module signed for another ABI version is refused there.
  WriteOrThrow(out, platform::SignModule(payload, secret, platform::kEngineAbiVersion));
  return {out};
}

std::string Verify(const fs::path& pub, const fs::path& file) {
  const platform::PublicKey key = ReadPublicKey(pub);
  const std::string bytes = ReadOrThrow(file, "module file");
  const platform::ModuleVerdict verdict = platform::VerifyModule(bytes, key, platform::kEngineAbiVersion);
  if (!verdict.Ok()) throw PublishError(file.string() + ": " + verdict.message);
  // The file is a prefix followed by the library, so the size printed is the library's alone.
  return file.string() + ": signature good, engine ABI " + std::to_string(verdict.abiVersion) + ", " +
         std::to_string(bytes.size() - platform::kModulePrefixSize) + " bytes of module";
}

std::vector<fs::path> Release(const ReleaseOptions& o) {
  // The name becomes part of every file name below except the main document's, so it is checked
  // before anything is written.
  if (!platform::IsSafeName(o.gameName)) throw PublishError("game name \"" + o.gameName + "\" is not a plain name");
  if (o.baseUrl.rfind("http://", 0) != 0 && o.baseUrl.rfind("https://", 0) != 0) {
    throw PublishError("base URL must start with http:// or https://");
  }
  if (o.bundleVersion < 0 || o.moduleVersion < 0) throw PublishError("versions must not be negative");
  if (o.key.empty()) throw PublishError("no signing key: give --key (this build made no development key)");
  if (!platform::EnsureFolder(o.outDir)) throw PublishError("cannot create folder " + o.outDir.string());

  const fs::path bundle = o.outDir / ReleaseBundleName(o.gameName);
  Pack(o.contentDir, bundle, o.gameName, o.generatedDir);
  std::string error;
  // Pack has already checked the bundle; it is opened again here to read the game values out of
  // it, so the separately served copy has the same bytes as the packed one.
  auto opened = platform::AssetBundle::OpenFile(bundle, {}, {}, &error);
  if (!opened) {
    fs::remove(bundle);
    throw PublishError(bundle.string() + ": " + error);
  }
  // This is the asset's name in the manifest, which may differ from the path of its file in the
  // bundle. For "Tarvix" the loop looks for the text named "TarvixGameValues.json" and then reads
  // whichever entry that text's `file` gives.
  const std::string valuesAsset = o.gameName + "GameValues.json";
  const fs::path values = o.outDir / ReleaseValuesName(o.gameName);
  bool valuesFound = false;
  {
    // The game values text the bundle carries is also served on its own.
    // The bundle opened, so its manifest is one the game's reader takes.
    std::string why;
    const std::optional<platform::Manifest> manifest =
        platform::ReadManifest(*opened->Entry("manifest.json"), "manifest.json", &why);
    for (std::size_t i = 0; manifest && i < manifest->texts.size(); ++i) {
      const platform::ManifestText& text = manifest->texts[i].value;
      const std::string* bytes = opened->Entry(text.file);
      if (text.name != valuesAsset || !bytes) continue;
      WriteOrThrow(values, *bytes);
      valuesFound = true;
    }
  }
  // Without game values the main document would announce an address with no file behind it, so the
  // release stops and the new bundle is removed.
  if (!valuesFound) {
    fs::remove(bundle);
    throw PublishError(o.contentDir.string() + " has no text asset named " + valuesAsset);
  }
  const fs::path module = o.outDir / ReleaseModuleName(o.gameName);
  // The first `module` path is the plain library and the second the signed copy. The processor is
  // read from the plain library because the signed file starts with a prefix, not with the ELF
  // header.
  Sign(o.key, o.module, module);
  // The module's record names the processor its library is built for, as its ELF header says.
  const std::optional<std::string> arch = platform::ElfMachine(ReadOrThrow(o.module, "module"));
  if (!arch || !platform::IsMachineName(*arch)) {
    throw PublishError(o.module.string() + " is built for a processor the game does not know (" +
                       arch.value_or("no ELF header") + ")");
  }
  // A bundle holds no machine code, so its record is for any processor, while the module's record
  // carries the one found above.
  const fs::path bundleRecord = WriteRecord(bundle, platform::ReleaseKind::Bundle, o.gameName, o.bundleVersion,
                                            std::string(platform::kAnyMachine), o.key);
  const fs::path moduleRecord =
      WriteRecord(module, platform::ReleaseKind::Module, o.gameName, o.moduleVersion, *arch, o.key);

  json main;
  // VerifyRelease looks up the game name, the addresses and the versions under these exact keys.
  // The versions must equal those in the records, which is why both are filled from the same
  // options.
  main["mainData"] = {
      {"devGameName", o.gameName},
      {"gameTitle", o.gameTitle},
      {"assetbundleUrl", Joined(o.baseUrl, ReleaseBundleName(o.gameName))},
      {"assetbundleversion", o.bundleVersion},
      {"scriptDLLUrl", Joined(o.baseUrl, ReleaseModuleName(o.gameName))},
      {"scriptDLLVersion", o.moduleVersion},
      {"gameValuesUrl", Joined(o.baseUrl, ReleaseValuesName(o.gameName))},
  };
  const fs::path mainPath = o.outDir / kReleaseMainDocument;
  // Written last, so a run that fails earlier never announces files it didn't finish.
  WriteOrThrow(mainPath, main.dump(2) + "\n");
  return {mainPath, values, bundle, bundleRecord, module, moduleRecord};
}

// A bad key or an unusable main document throws, since nothing can be judged without them. After
// that, a failed check adds a problem and moves on, so one call reports on both the bundle and the
// module.
ReleaseReport VerifyRelease(const fs::path& pub, const fs::path& dir) {
  const platform::PublicKey key = ReadPublicKey(pub);
  const fs::path mainPath = dir / kReleaseMainDocument;
  const auto doc = platform::Json::Parse(ReadOrThrow(mainPath, "main document"));
  if (!doc) throw PublishError(mainPath.string() + " is not JSON");
  const platform::Json data = (*doc)["mainData"];
  const std::optional<std::string> game = data["devGameName"].Text();
  if (!game || !platform::IsSafeName(*game)) throw PublishError(mainPath.string() + " names no plain devGameName");

  // Pairs each kind of file with the keys that announce it, so the bundle and the module go
  // through the same checks in one loop.
  struct Part {
    platform::ReleaseKind kind;
    const char* urlKey;
    const char* versionKey;
  };
  const Part parts[] = {{platform::ReleaseKind::Bundle, "assetbundleUrl", "assetbundleversion"},
                        {platform::ReleaseKind::Module, "scriptDLLUrl", "scriptDLLVersion"}};
  ReleaseReport report;
  // Each pass adds exactly one line, to `good` or to `problems`, because every failed check ends
  // the pass. The later checks rely on the earlier ones having held.
  for (const Part& part : parts) {
    const std::optional<std::string> url = data[part.urlKey].Text();
    const std::string name = url ? LastSegment(*url) : std::string();
    // The name is about to be joined to `dir`, so it must be a plain name that can't point
    // elsewhere. An absent address ends up here too, as an empty name.
    if (!platform::IsSafeName(name)) {
      report.problems.push_back(mainPath.string() + ": \"" + part.urlKey + "\" names no file of this folder");
      continue;
    }
    const std::optional<int> announced = platform::ReadVersion(data[part.versionKey]);
    if (!announced) {
      report.problems.push_back(mainPath.string() + ": \"" + part.versionKey + "\" is not a plain version");
      continue;
    }
    const fs::path file = dir / name;
    const fs::path recordPath = dir / ReleaseRecordName(name);
    const std::optional<std::string> recordText = platform::ReadWholeFile(recordPath);
    if (!recordText) {
      report.problems.push_back("cannot read " + recordPath.string());
      continue;
    }
    // The signature is checked before any field of the record is used; the ruling, size and digest
    // below rest on it.
    const platform::RecordVerdict verdict = platform::VerifyReleaseRecord(*recordText, key);
    if (!verdict.Ok()) {
      report.problems.push_back(recordPath.string() + ": " + verdict.message);
      continue;
    }
    const platform::ReleaseRecord& record = verdict.record;
    // Judged as a first start would judge it, with nothing stored yet, on the
    // processor the record names (a release for phones is checked on a desktop).
    const platform::ReleaseRuling ruling = platform::JudgeRelease(record, part.kind, *game, 0, announced, record.arch);
    // Any ruling but Take is a problem, such as a record whose version isn't the announced one.
    if (ruling != platform::ReleaseRuling::Take) {
      report.problems.push_back(recordPath.string() + ": " + platform::DescribeRuling(ruling, record, 0, announced));
      continue;
    }
    const std::optional<std::string> bytes = platform::ReadWholeFile(file);
    if (!bytes) {
      report.problems.push_back("cannot read " + file.string());
      continue;
    }
    platform::ReleaseDigest digest;
    digest.Update(*bytes);
    const std::string sha256 = platform::Sha256Hex(digest.Digest());
    // This ties the file to the signed record: the record's signature covers only the record's own
    // text, and the digest in it carries that over to the file's bytes.
    if (!digest.Matches(record)) {
      report.problems.push_back(file.string() + ": " + std::to_string(bytes->size()) + " bytes with sha256 " + sha256 +
                                ", its record says " + std::to_string(record.size) + " bytes with sha256 " +
                                platform::Sha256Hex(record.sha256));
      continue;
    }
    if (part.kind == platform::ReleaseKind::Module) {
      const platform::ModuleVerdict module = platform::VerifyModule(*bytes, key, platform::kEngineAbiVersion);
      if (!module.Ok()) {
        report.problems.push_back(file.string() + ": " + module.message);
        continue;
      }
      // The prefix is taken off first so that the ELF header is at the start. When there is no
      // header, the fallback text takes the machine's place, differs from the record's processor
      // and is reported in the message below.
      const std::string machine =
          platform::ElfMachine(platform::ModulePayload(*bytes)).value_or("no processor (no ELF header)");
      // A record that names no processor has nothing to compare with, so the check is skipped for
      // it.
      if (!record.arch.empty() && machine != record.arch) {
        report.problems.push_back(file.string() + ": its library is built for " + machine + ", its record says " +
                                  record.arch);
        continue;
      }
    } else {
      std::string error;
      const auto bundle = platform::AssetBundle::Open(*bytes, {}, {}, &error);
      // A bundle that opens must also hold the game's template, "TarvixGame" for the game
      // "Tarvix". The null test comes first, and the message below uses it to choose between the
      // opening error and the missing template.
      if (!bundle || !bundle->Contains(*game + "Game", platform::AssetKind::Template)) {
        report.problems.push_back(file.string() + ": " + (bundle ? "has no template named " + *game + "Game" : error));
        continue;
      }
    }
    // Reached only when every check above has passed, so the version, size and digest printed are
    // those of both the record and the file.
    report.good.push_back(file.string() + ": " + platform::ReleaseKindName(part.kind) + " version " +
                          std::to_string(record.version) + (record.arch.empty() ? "" : " for " + (record.arch == platform::kAnyMachine ? std::string("any processor") : record.arch)) + ", " +
                          std::to_string(record.size) + " bytes, sha256 " + sha256);
  }
  return report;
}

}  // namespace tarvix::publish
