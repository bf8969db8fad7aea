// tarvix-publish: makes what a KorvelStore release serves. Prints every file
// it writes; bad input ends with a message and exit status 2.
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>

#include "publish/publish.h"

namespace {

namespace fs = std::filesystem;
using tarvix::publish::PublishError;

// Runs only after a command has returned its list, so one that throws prints no "wrote" line.
void Wrote(const std::vector<fs::path>& files) {
  for (const fs::path& f : files) std::cout << "wrote " << f.string() << "\n";
}

// A key given on the command line wins; an empty string counts as none. The exception ends in
// main's handler and gives exit status 2.
fs::path KeyOrDevKey(const std::string& key) {
  if (!key.empty()) return key;
  const fs::path dev = tarvix::publish::DevSecretKey();
  if (dev.empty()) throw PublishError("no --key given and this build has no development key");
  return dev;
}

// Every file's figures on standard output, every failed check on standard error.
int VerifyRelease(const std::string& pub, const std::string& dir) {
  const tarvix::publish::ReleaseReport report = tarvix::publish::VerifyRelease(pub, dir);
  // The passed checks are printed even when others failed, so the report is complete either way;
  // the closing "release verified" line appears only when report.Ok() holds.
  for (const std::string& line : report.good) std::cout << line << "\n";
  for (const std::string& problem : report.problems) std::cerr << "tarvix-publish: " << problem << "\n";
  if (!report.Ok()) return 2;
  std::cout << dir << ": release verified\n";
  return 0;
}

constexpr const char* kGeneratedHelp =
    "Folder holding generated art and sound (its generated/): the pictures and sounds the manifest names that the "
    "content folder lacks are packed from there (default: the build's, for the tool run from its build)";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Publisher tools for the KorvelStore edition"};
  // Exactly one subcommand has to be given, so just one of the branches after parsing does its
  // work.
  app.require_subcommand(1);

  // The options are bound to these variables by reference and filled in by app.parse, so the
  // variables have to stay alive until then and hold nothing useful before it.
  std::string dir;
  auto* keygen = app.add_subcommand("keygen", "Make a signing key pair: DIR/module.key (owner only) and DIR/module.pub");
  keygen->add_option("DIR", dir, "Folder for the key pair")->required();

  std::string contentDir, out;
  auto* pack = app.add_subcommand("pack", "Pack a content folder into an asset bundle");
  pack->add_option("CONTENT_DIR", contentDir, "Content folder holding manifest.json")->required();
  pack->add_option("OUT", out, "Bundle file to write")->required();
  std::string packGame = "Tarvix";
  pack->add_option("--game-name", packGame, "The game whose checks the content must pass (default Tarvix)");
  // Optional, so that Pack can tell a folder that was not given from one that was.
  std::optional<std::string> packGenerated;
  pack->add_option("--generated", packGenerated, kGeneratedHelp);

  std::string key, module, signOut;
  auto* sign = app.add_subcommand("sign", "Sign a built code module");
  sign->add_option("--key", key, "Secret key file (default: the build's development key)");
  sign->add_option("MODULE", module, "The module's shared library")->required();
  sign->add_option("OUT", signOut, "Signed module file to write")->required();

  std::string pub, file;
  auto* verify = app.add_subcommand(
      "verify", "Check a signed module file, or a whole release folder (each file's record, size and digest), against a public key");
  verify->add_option("--pub", pub, "Public key file")->required();
  verify->add_option("FILE", file, "Signed module file, or release folder")->required();

  // Some options are written straight into this struct. Those kept in separate variables are
  // copied over after parsing, and only when given, so the struct's own defaults survive
  // otherwise.
  tarvix::publish::ReleaseOptions release;
  std::string releaseKey, releaseContent, releaseModule, outDir;
  auto* rel = app.add_subcommand("release", "Make a release folder: main document, game values, bundle and signed module");
  rel->add_option("--key", releaseKey, "Secret key file (default: the build's development key)");
  rel->add_option("--base-url", release.baseUrl, "Address the folder will be served at")->required();
  rel->add_option("--bundle-version", release.bundleVersion, "Asset bundle version")->required();
  rel->add_option("--module-version", release.moduleVersion, "Code module version")->required();
  rel->add_option("--content", releaseContent, "Content folder (default: the game's own assets)");
  std::optional<std::string> releaseGenerated;
  rel->add_option("--generated", releaseGenerated, kGeneratedHelp);
  rel->add_option("--module", releaseModule, "Built code module (default: the one this build made)");
  rel->add_option("--game-name", release.gameName, "The game's name (default Tarvix)");
  rel->add_option("--title", release.gameTitle, "The game's title (default Tarvix)");
  rel->add_option("OUT_DIR", outDir, "Folder to write")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Asking for help arrives as an exception derived from ParseError, so it has to be caught
    // first; app.exit prints the help and returns 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for the message it prints; its own code is dropped so that a bad command line ends
    // with 2, like other bad input.
    app.exit(e);
    return 2;
  }

  try {
    if (*keygen) Wrote(tarvix::publish::Keygen(dir));
    if (*pack) Wrote(tarvix::publish::Pack(contentDir, out, packGame, packGenerated));
    if (*sign) Wrote(tarvix::publish::Sign(KeyOrDevKey(key), module, signOut));
    // A folder is checked as a whole release and returns its own status here, so the single-file
    // check on the next line is not reached for it.
    if (*verify && fs::is_directory(file)) return VerifyRelease(pub, file);
    if (*verify) std::cout << tarvix::publish::Verify(pub, file) << "\n";
    if (*rel) {
      // Looked up only now, so a missing development key matters only to the commands that sign.
      release.key = KeyOrDevKey(releaseKey);
      if (!releaseContent.empty()) release.contentDir = releaseContent;
      if (releaseGenerated) release.generatedDir = *releaseGenerated;
      if (!releaseModule.empty()) release.module = releaseModule;
      release.outDir = outDir;
      Wrote(tarvix::publish::Release(release));
    }
  } catch (const PublishError& e) {
    std::cerr << "tarvix-publish: " << e.what() << "\n";
    return 2;
  } catch (const std::filesystem::filesystem_error& e) {
    // File system calls can throw too, such as is_directory above on a path it cannot examine;
    // these get the same prefix and status as a PublishError.
    std::cerr << "tarvix-publish: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
