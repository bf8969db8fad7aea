// The host program. `--headless` runs the game on a virtual clock with no window
// and no audio device; without it the game opens its window.
#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>
#include <memory>

#include "app/content_path.h"
#include "app/headless_runner.h"
#include "app/run_folder.h"
#include "app/script.h"
#include "app/windowed_runner.h"
#include "controller/game_record/daily_game.h"
#include "platform/program_entry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/folder_lock.h"
#include "services/services.h"

namespace {

// Validators that say what they accept in words, rather than quoting the
// number type's limits.
CLI::Validator SecondsUpTo(double most, const std::string& what) {
  // CLI11 takes an empty string from a check as accepted and any other as the error to show. Both
  // ends of the range are accepted: with `most` 100000, the values 0 and 100000 pass, while -1 and
  // 100001 return `what`. The two comparisons must hold, so a NaN would be refused too.
  return CLI::Validator(
      [most, what](std::string& text) {
        const std::optional<double> value = tarvix::app::ParseNumber(text);
        return value && *value >= 0 && *value <= most ? std::string() : what;
      },
      "SECONDS");
}

// Works on the raw text, before CLI11 converts it to the option's type, so the limits hold
// whatever type the option is bound to.
CLI::Validator WholeNumber(std::uint64_t least, std::uint64_t most, const std::string& what) {
  return CLI::Validator(
      [least, most, what](std::string& text) {
        std::uint64_t value = 0;
        // An unsigned from_chars takes no sign and no leading space, so "-1" and " 5" fail here
        // instead of wrapping or being trimmed. A number beyond 64 bits sets `ec` to out of range.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character it can't use and still reports success: for
        // "12x" it yields 12 with `end` at the x. Comparing `end` with the end of the text is what
        // refuses such input.
        const bool ok = !text.empty() && ec == std::errc() && end == text.data() + text.size();
        return ok && value >= least && value <= most ? std::string() : what;
      },
      "N");
}

// One game per data folder: the second says so and stops, or with --no-save
// plays on a private copy of the saved data that is thrown away at the end.
// False when the program must stop (the message is written).
bool ClaimDataFolder(tarvix::app::HostOptions& host, bool noSave,
                     std::unique_ptr<tarvix::platform::FolderLock>& lock,
                     std::unique_ptr<tarvix::platform::ScratchCopy>& scratch) {
  namespace platform = tarvix::platform;
  // `dataDir` can still be empty here, since a platform may name no folder of its own (the build
  // without a window returns an empty path); the per-user default then stands in.
  const std::string folder = host.dataDir.empty() ? platform::DefaultDataFolder("tarvix").string() : host.dataDir;
  // A folder that cannot be made is reported by the game's start-up.
  if (folder.empty() || !platform::EnsureFolder(folder)) return true;
  std::string error;
  // This branch comes before the lock and never takes it, which is what lets a --no-save run start
  // while another game holds the folder.
  if (noSave) {
    scratch = platform::ScratchCopy::Of(folder, error);
    if (!scratch) {
      std::cerr << "tarvix: " << error << "\n";
      return false;
    }
    // From here on the host sees only the copy's path. The copy belongs to the caller's `scratch`,
    // which must outlive the run that uses this path.
    host.dataDir = scratch->Path().string();
    return true;
  }
  // On success the lock is handed to the caller through `lock`, and it has to be kept for the
  // whole run. Of the three outcomes only Busy stops the program.
  switch (platform::FolderLock::Take(folder, lock, error)) {
    case platform::FolderLock::Outcome::Busy:
      std::cerr << "tarvix: " << error << "; close it, or play without saving with --no-save\n";
      return false;
    case platform::FolderLock::Outcome::Failed:
      // A read-only folder: the game still plays, and says when a save fails.
      return true;
    case platform::FolderLock::Outcome::Taken:
      // No other game writes here, so any temporary is left over from a killed one.
      platform::RemoveStaleTemporaries(folder, platform::TemporaryOwners::Any, true);
      // Writes the path back so that the game uses the very folder that was locked, also when it
      // was the default chosen above.
      host.dataDir = folder;
      return true;
  }
  return true;
}

int RunWindowed(const tarvix::app::RunnerOptions& options, const std::string& screenshot, const std::string& window) {
  tarvix::app::WindowedOptions windowed;
  windowed.run = options;
  windowed.screenshotFile = screenshot;
  // The option's check ran the same parser on this text, so the optional holds a value when it is
  // dereferenced. An empty string means the option wasn't given, and WindowedOptions keeps its own
  // default size.
  if (!window.empty()) windowed.window = *tarvix::app::ParseWindowSize(window);  // checked while parsing
  return tarvix::app::RunWindowed(windowed, std::cout, std::cerr);
}

}  // namespace

// Parses the command line into `options`, settles where content and saved data come from, then
// hands over to one runner. Returns 2 for a command line that can't be parsed, 1 when the set-up
// fails, and otherwise what the runner returns.
int tarvix::platform::ProgramMain(int argc, char** argv) {
  tarvix::platform::ApplyPlatformHints();
  CLI::App app{"Tarvix: a block puzzle for portrait screens"};
  // The options below are bound by reference to this struct and to the locals after it, and
  // parse() writes into them, so they must all stay alive and in place until parsing is over.
  tarvix::app::RunnerOptions options;
  bool headless = false;
  std::uint64_t seed = 0;
  std::string platform = "desktop";
  std::string screenshot;
  std::string window;
  app.add_flag("--headless", headless, "Run with no window and no audio device, on a virtual clock of 1/60 s frames");
  // The option's handle is kept because 0 is a valid seed: the value alone could not tell "--seed
  // 0" from no seed given.
  auto* seedOption = app.add_option("--seed", seed, "Seed of the random generator (same seed, same game)")
                        ->check(WholeNumber(0, UINT64_MAX, "expected a whole number from 0 to 18446744073709551615"));
  app.add_option("--data-dir", options.host.dataDir,
                 "Persistent data folder (default: the per-user data folder; a --headless or --screenshot run "
                 "without it plays in a fresh temporary folder, deleted at exit, so that the same command gives "
                 "the same run every time)");
  auto* assetsOption = app.add_option("--assets", options.host.assetDir,
                                      "Content folder holding manifest.json (default: the one installed with the "
                                      "program, or the source tree's for a build)")
                           ->check(CLI::ExistingDirectory);
  app.set_version_flag("--version", "tarvix " TARVIX_VERSION, "Print the version and exit");
  app.add_option("--run-for", options.runFor,
                 "Seconds of game clock to run, at most 100000 (default: until the script is done)")
      ->check(SecondsUpTo(tarvix::app::kMaxGameSeconds, "expected seconds from 0 to 100000"));
  app.add_option("--script", options.scriptFile,
                 "Input script: one 'SECONDS COMMAND ARGS...' a line, SECONDS at most 100000");
  app.add_option("--dump", options.dumpFile, "Write the final state as JSON to this file");
  app.add_option("--platform", platform, "Platform the game believes it runs on")
      ->check(CLI::IsMember({"desktop", "android"}));
  app.add_flag("--log", options.host.echoLog, "Print the game's log lines to standard error");
  // get_option throws for a name that isn't registered yet, so --headless has to be added before
  // the options that exclude it.
  app.add_option("--screenshot", screenshot,
                 "Run on a virtual clock with the software renderer (no display needed) and save the last frame "
                 "as PNG to this file")
      ->excludes(app.get_option("--headless"));
  app.add_option("--window", window, "Window size in pixels, WxH (default 540x960)")
      ->excludes(app.get_option("--headless"))
      ->check(CLI::Validator(
          [](std::string& text) {
            return tarvix::app::ParseWindowSize(text) ? std::string() : "expected WxH, such as 540x960";
          },
          "WxH"));
  std::string edition;
  bool loader = false;
  // `noLoader` alone decides how the game starts. This flag spells out the default, and its handle
  // lets a command line with both flags be refused.
  CLI::Option* loaderFlag = app.add_flag("--loader", loader, "Start with the loader and its loading screen (the default)");
  bool noLoader = false;
  CLI::Option* noLoaderFlag =
      app.add_flag("--no-loader", noLoader, "Start the game directly, without the loader and its loading screen");
  noLoaderFlag->excludes(loaderFlag);
  // The address and the edition override settings of the loader, so each is refused together with
  // --no-loader, where there would be no loader to read them.
  noLoaderFlag->excludes(app.add_option("--main-url", options.host.mainUrl,
                                        "Address of the main document (overrides the loader's setting)"));
  app.add_flag("--force-refresh", options.host.forceRefresh,
               "Download the asset bundle and the code module again (the loader's forceLoadNewScriptAssetBundle)");
  noLoaderFlag->excludes(
      app.add_option("--edition", edition, "Store edition: googleplay or korvel (overrides the loader's setting)")
          ->check(CLI::IsMember({"googleplay", "korvel"})));
  app.add_option("--ca-file", options.host.caFile, "An extra certificate authority (PEM) for HTTPS")
      ->check(CLI::ExistingFile);
  bool autoplay = false;
  int games = 1;
  app.add_flag("--autoplay", autoplay,
               "Let the bot play: in a window as a demo, or with --headless one line per game and a summary");
  // The upper limit also keeps the number well inside an int. The count takes effect only together
  // with --autoplay.
  app.add_option("--games", games, "Games the bot plays in a row (each stops after 1800 s of game clock)")
      ->check(WholeNumber(1, 1'000'000, "expected a whole number from 1 to 1000000"));
  bool noSave = false;
  app.add_flag("--no-save", noSave,
               "Play without saving: the saved data is read but never written (also when another running game "
               "holds the data folder, which otherwise stops this one)");

  app.add_option("--replay", options.replayFile,
                 "Play a recorded game again (a file from the data folder's replays/): in the window with its "
                 "controls, or with --headless to its end, --dump writing the state it ends in");
  // The date stays text until parsing is done; the check only proves that ParseDate accepts it,
  // and the same call later turns it into the value the records use.
  std::string date;
  app.add_option("--date", date, "The date the program believes it is, YYYY-MM-DD (the daily game's day)")
      ->check(CLI::Validator(
          [](std::string& text) {
            return tarvix::record::ParseDate(text) ? std::string() : "expected a real date written YYYY-MM-DD";
          },
          "YYYY-MM-DD"));

  // Collects the service options during the parse and is moved away right after it, so new service
  // options must be registered and applied before InstallServices.
  tarvix::services::ServiceSettings services;
  std::string analytics;
  app.add_option("--ad-endpoint", services.adEndpoint,
                 "Address of the ad endpoint that describes rewarded videos (default: a built-in test video)");
  app.add_option("--analytics-endpoint", services.analyticsEndpoint,
                 "Address that receives analytics hits (default: the public collector, with a tracking id)");
  app.add_option("--analytics", analytics, "Share game statistics: on or off (kept for later runs)")
      ->check(CLI::IsMember({"on", "off"}));

  try {
    // CLI11 reports --help and --version by throwing Success, which derives from ParseError. Its
    // handler must stay first, or asking for help would be printed as an error and return 2.
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help or --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The message quotes the bad word; a runaway one is cut.
    std::string message = e.what();
    // A message of 500 characters becomes its first 200 followed by three dots; one of exactly 200
    // is left whole.
    if (message.size() > 200) message = message.substr(0, 200) + "...";
    std::cerr << "tarvix: " << message << "\n(see tarvix --help)\n";
    return 2;
  }
  // Assigned only when the option was given, so that a run without it doesn't override the choice
  // kept from an earlier run. "off" stores false, which differs from leaving the setting alone.
  if (!analytics.empty()) services.analytics = analytics == "on";
  tarvix::services::InstallServices(std::move(services));
  // Tests whether the option was given, not whether the seed is nonzero.
  if (*seedOption) options.host.seed = seed;
  if (!date.empty()) options.host.records.date = tarvix::record::ParseDate(date);
  // The bot's games are kept only in a data folder it was given; elsewhere it
  // would fill the player's own statistics and replays.
  options.host.records.keep = !autoplay || !options.host.dataDir.empty();
  options.host.startLoader = !noLoader;
  if (!edition.empty()) options.host.edition = tarvix::app::ParseEdition(edition);
  // The search for a content folder runs only without --assets, so a folder named by the user is
  // never replaced. argv[0] may be absent when argc is 0, hence the nullptr.
  if (!*assetsOption) {
    std::string error;
    const std::optional<std::string> content = tarvix::app::ResolveContentFolder(argc > 0 ? argv[0] : nullptr, error);
    if (!content) {
      std::cerr << error << "\n";
      return 1;
    }
    options.host.assetDir = *content;
  }
  // Needs the final `assetDir`, so it must follow the block above, whichever way the folder was
  // found.
  options.host.content = tarvix::app::ResolveProgramContent(argc > 0 ? argv[0] : nullptr,
                                                            tarvix::platform::PlatformContentSource(options.host.assetDir));
  // The option's check admits just two names, so whatever isn't "android" is "desktop".
  options.platform = platform == "android" ? tarvix::platform::RuntimePlatform::Android
                                           : tarvix::platform::RuntimePlatform::Desktop;
  // A replay plays in a throwaway folder of its own: it claims no data folder,
  // so that it can be watched beside the running game.
  if (!options.replayFile.empty()) {
    // Both returns leave before `autoplayGames` is set and before --no-save is looked at, so
    // neither option changes a replay.
    if (!headless) return RunWindowed(options, screenshot, window);
    return tarvix::app::RunHeadless(options, std::cout, std::cerr);
  }
  // A run on the virtual clock is a test or a reproduction, not the player's
  // game: unless told otherwise it neither continues nor replaces their saved game.
  std::unique_ptr<tarvix::app::FreshDataFolder> fresh;
  // For example, --headless alone gets a fresh folder, while --headless with --data-dir keeps the
  // folder it was given. `fresh` is declared outside this block because the folder must last until
  // the runner has returned.
  if (options.host.dataDir.empty() && (headless || !screenshot.empty())) {
    std::string error;
    fresh = tarvix::app::FreshDataFolder::Make(error);
    if (!fresh) {
      std::cerr << "tarvix: " << error << "\n";
      return 1;
    }
    options.host.dataDir = fresh->Path().string();
  }
  // Reached with an empty path only by a windowed run without --data-dir and --screenshot. The
  // result may be empty again, and ClaimDataFolder then picks the per-user default.
  if (options.host.dataDir.empty()) options.host.dataDir = tarvix::platform::PlatformDataFolder();
  // These two hold the claim on the folder while the runner works, as locals are destroyed only
  // after the return expression is evaluated. Being declared after `fresh`, they are released
  // before it, so the lock is gone by the time a temporary folder is deleted.
  std::unique_ptr<tarvix::platform::FolderLock> lock;
  std::unique_ptr<tarvix::platform::ScratchCopy> scratch;
  if (!ClaimDataFolder(options.host, noSave, lock, scratch)) return 1;
  if (autoplay) options.autoplayGames = games;
  if (!headless) return RunWindowed(options, screenshot, window);
  return tarvix::app::RunHeadless(options, std::cout, std::cerr);
}
