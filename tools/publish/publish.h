// The publisher's operations behind `tarvix-publish`: key pairs, bundles,
// signed modules and whole release folders. Each returns what it wrote, or
// throws PublishError with a message for the person at the keyboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvix::publish {

// Bad input: a missing file, a malformed key, content that is not a game.
struct PublishError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The development key pair the build made, when it made one (empty path otherwise).
std::filesystem::path DevSecretKey();
// The game's own content folder (with manifest.json): the installed one beside
// the tool, else the source tree's.
std::filesystem::path DefaultContentDir();
// The folder holding the art and sound generated for the source tree's content
// (its generated/): the build's, for a tool run from the build; empty for an
// installed tool, whose content folder holds its own.
std::filesystem::path DefaultGeneratedDir();
std::filesystem::path DefaultModule();

// DIR/module.key (owner-only) and DIR/module.pub; refuses to overwrite a key.
std::vector<std::filesystem::path> Keygen(const std::filesystem::path& dir);
// CONTENT_DIR as a bundle at OUT; the result is opened again to check it.
// With a game name, a bundle the game of that name would refuse is not kept:
// the error is the game's own message. The pictures and sounds its manifest
// names that the folder lacks are packed from `generatedDir` (a folder holding
// generated/, by default DefaultGeneratedDir(); an empty path, none) where
// it holds them.
std::vector<std::filesystem::path> Pack(const std::filesystem::path& contentDir, const std::filesystem::path& out,
                                        const std::optional<std::string>& gameName = std::nullopt,
                                        const std::optional<std::filesystem::path>& generatedDir = std::nullopt);
std::vector<std::filesystem::path> Sign(const std::filesystem::path& key, const std::filesystem::path& module,
                                        const std::filesystem::path& out);
// The message printed for a good file; throws for a bad one.
std::string Verify(const std::filesystem::path& pub, const std::filesystem::path& file);

// A whole release folder checked as a player would take it: for the bundle and
// the module that main.json names, the record beside each file verifies against
// the key, names this game, this kind and the version main.json announces, and
// the file has the record's size and SHA-256 and opens (the module's own
// signature and engine ABI, the bundle's game template).
struct ReleaseReport {
  std::vector<std::string> good;      // per file: its version, size and digest
  std::vector<std::string> problems;  // per failed check: one sentence
  bool Ok() const { return problems.empty(); }
};
// Throws only when the folder has no readable main.json with a game name.
ReleaseReport VerifyRelease(const std::filesystem::path& pub, const std::filesystem::path& dir);

struct ReleaseOptions {
  std::filesystem::path key;
  std::string baseUrl;
  int bundleVersion = 0;
  int moduleVersion = 0;
  std::filesystem::path outDir;
  std::filesystem::path contentDir = DefaultContentDir();
  // Packed beneath contentDir (see Pack); none: Pack's default.
  std::optional<std::filesystem::path> generatedDir;
  std::filesystem::path module = DefaultModule();
  std::string gameName = "Tarvix";
  std::string gameTitle = "Tarvix";
};

// The main document, the game values document, the bundle and the signed
// module, each of the last two with its signed release record beside it
// (NAME.record), in one folder that any static HTTP server can serve.
std::vector<std::filesystem::path> Release(const ReleaseOptions& options);

// File names inside a release folder.
std::string ReleaseBundleName(const std::string& gameName);
std::string ReleaseModuleName(const std::string& gameName);
std::string ReleaseValuesName(const std::string& gameName);
std::string ReleaseRecordName(const std::string& fileName);
inline constexpr const char* kReleaseMainDocument = "main.json";

}  // namespace tarvix::publish
