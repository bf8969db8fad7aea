// End-to-end runs of the game: a script from a string, a fresh data folder per
// run, the headless runner in-process, and the states it wrote read back as JSON.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/headless_runner.h"

namespace tarvix::test {

using nlohmann::json;
namespace fs = std::filesystem;

// A new folder under the system temp folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarvix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temp folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

inline json ReadJsonFile(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return nullptr;
  return json::parse(in, nullptr, /*allow_exceptions=*/false);
}

inline void WriteTextFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// What one run left behind.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::string scriptPath;
  json state;                         // the final state; null when none was written
  std::map<std::string, json> dumps;  // the states written by `dump NAME`, by NAME
  json preferences;                   // the preference store file; null when none was written

  // A state the script dumped; throws when the run did not write it.
  const json& At(const std::string& name) const {
    auto found = dumps.find(name);
    if (found == dumps.end() || found->second.is_null()) throw std::runtime_error("no dump named " + name);
    return found->second;
  }
};

struct Scenario {
  std::uint64_t seed = 7;
  std::optional<double> runFor;
  platform::RuntimePlatform platform = platform::RuntimePlatform::Desktop;
  // Files put into the data folder before the run: path relative to it -> contents.
  std::map<std::string, std::string> dataFiles;
  // False: the runner is pointed at a script file that does not exist.
  bool scriptExists = true;

  // Runs `script`. A `dump NAME` line writes NAME into the run's folder, read back as RunResult::dumps[NAME].
  RunResult Play(const std::string& script) const {
    TempFolder folder;
    const fs::path data = folder.Path() / "data";
    const fs::path dumps = folder.Path() / "dumps";
    fs::create_directories(data);
    fs::create_directories(dumps);
    for (const auto& [file, text] : dataFiles) WriteTextFile(data / file, text);

    std::vector<std::string> dumpNames;
    std::string rewritten;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string time, verb, name, extra;
      if (words >> time >> verb >> name && verb == "dump" && !(words >> extra) && name.find('#') == std::string::npos) {
        dumpNames.push_back(name);
        line = time + " dump " + (dumps / (name + ".json")).string();
      }
      rewritten += line + "\n";
    }

    RunResult run;
    const fs::path scriptFile = folder.Path() / (scriptExists ? "script.txt" : "missing-script.txt");
    run.scriptPath = scriptFile.string();
    if (scriptExists) WriteTextFile(scriptFile, rewritten);

    app::RunnerOptions options;
    options.host.seed = seed;
    options.host.dataDir = data.string();
    options.runFor = runFor;
    options.scriptFile = scriptFile.string();
    options.dumpFile = (folder.Path() / "final.json").string();
    options.platform = platform;
    std::ostringstream out, err;
    run.status = app::RunHeadless(options, out, err);
    run.out = out.str();
    run.err = err.str();
    run.state = ReadJsonFile(options.dumpFile);
    for (const std::string& name : dumpNames) run.dumps[name] = ReadJsonFile(dumps / (name + ".json"));
    run.preferences = ReadJsonFile(data / "preferences.json");
    return run;
  }

  // The hand this seed deals at start-up.
  json Hand() const {
    Scenario first = *this;
    first.runFor = 0.0;
    return first.Play("").state.at("hand");
  }
};

// ---- Reading a state ----

using Rows = std::vector<std::string>;  // row 9 first, '#' occupied

inline const Rows kEmptyBoard(10, "..........");

inline Rows BoardOf(const json& state) { return state.at("board").get<Rows>(); }

inline int OccupiedCells(const json& state) {
  int n = 0;
  for (const std::string& row : BoardOf(state)) {
    for (char c : row) n += c == '#';
  }
  return n;
}

inline bool IsOccupied(const json& state, int x, int y) {
  return BoardOf(state).at(static_cast<std::size_t>(9 - y)).at(static_cast<std::size_t>(x)) == '#';
}

using Cells = std::set<std::pair<int, int>>;

inline Cells MarkersOf(const json& state) {
  Cells cells;
  for (const json& m : state.at("markers")) cells.insert({m.at(0).get<int>(), m.at(1).get<int>()});
  return cells;
}

// The starts of one clip, named by its controller field ("pickingSFX", "Bgm", ...), in order.
inline std::vector<json> SoundsOf(const json& state, std::string_view clip) {
  std::vector<json> found;
  for (const json& s : state.at("sounds")) {
    if (s.at("clip") == clip) found.push_back(s);
  }
  return found;
}

// The times at which a log line with exactly this text was written.
inline std::vector<double> LogTimes(const json& state, std::string_view text) {
  std::vector<double> times;
  for (const json& line : state.at("log")) {
    if (line.at("text") == text) times.push_back(line.at("time").get<double>());
  }
  return times;
}

// The units of a hand entry as cells, with the block's own position over (cx, cy).
inline Cells UnitCells(const json& handEntry, int cx, int cy) {
  Cells cells;
  for (const json& u : handEntry.at("units")) {
    cells.insert({cx + static_cast<int>(u.at(0).get<double>()), cy + static_cast<int>(u.at(1).get<double>())});
  }
  return cells;
}

// ---- Writing a script ----

struct Point {
  double x = 0;
  double y = 0;
};

// Where the hand block of `slot` has its own position (its unit at offset (0, 0))
// while it rests in the hand, read from the content: the slot's place plus the
// block's place in its template, at the template's hand size.
inline Point HandBlockPosition(int slot, int variant) {
  const fs::path assets = TARVIX_ASSET_DIR;
  const json game = ReadJsonFile(assets / "templates" / "tarvix_game.json");
  char name[32];
  std::snprintf(name, sizeof name, "block_%02d.json", variant + 1);
  const json block = ReadJsonFile(assets / "templates" / "blocks" / name);
  const json& slotPosition = game.at("children").at(3).at("children").at(slot).at("position");
  const json& local = block.at("children").at(0).at("position");
  const double size = block.at("scale").at(0).get<double>();
  return {slotPosition.at(0).get<double>() + local.at(0).get<double>() * size,
          slotPosition.at(1).get<double>() + local.at(1).get<double>() * size};
}

inline std::string Num(double v) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.precision(10);
  s << v;
  return s.str();
}

// A dragged block is held this far above the pointer.
constexpr double kHeldAbove = 2.0;

// Pointer lines that press the block at `from` at time t, carry it until its
// own position is over cell (cx, cy) at t + 0.2 (it follows from t + 0.1) and
// release it there at t + 0.3: the drop happens in the frame at t + 0.3.
inline std::string Carry(double t, Point from, double cx, double cy) {
  const std::string x = Num(cx), y = Num(cy - kHeldAbove);
  return Num(t) + " down " + Num(from.x) + " " + Num(from.y) + "\n" + Num(t + 0.2) + " move " + x + " " + y + "\n" +
         Num(t + 0.3) + " up " + x + " " + y + "\n";
}

// Every cell of the board but those given.
inline Cells AllCellsExcept(const Cells& free) {
  Cells cells;
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) {
      if (!free.count({x, y})) cells.insert({x, y});
    }
  }
  return cells;
}

// One `fill` line per cell.
inline std::string FillCells(double t, const Cells& cells) {
  std::string lines;
  for (const auto& [x, y] : cells) lines += Num(t) + " fill " + std::to_string(x) + " " + std::to_string(y) + " 1 1\n";
  return lines;
}

// How long each effect keeps its source busy, by controller field (the clip lengths of the content).
inline double ClipLength(std::string_view clip) {
  if (clip == "pickingSFX") return 0.12;
  if (clip == "placingSFX") return 0.15;
  if (clip == "incorrectPlacementSFX") return 0.2;
  if (clip == "rowCompletedSFX") return 0.3;
  if (clip == "gameOverSFX") return 1.2;
  return 1e9;  // the music loops
}

// The lowest source that, by the sound history, plays nothing at `time` (10 when all do).
inline int FirstIdleSource(const json& state, double time) {
  std::set<int> busy;
  for (const json& s : state.at("sounds")) {
    const double start = s.at("time").get<double>();
    if (start <= time && time < start + ClipLength(s.at("clip").get<std::string>())) busy.insert(s.at("source").get<int>());
  }
  int first = 0;
  while (busy.count(first)) ++first;
  return first;
}

// ---- A game that ends ----

// Seed 5 deals a single unit in block slot 0, an L of three units in slot 1 and
// an upright bar of three in slot 2.
constexpr std::uint64_t kSeedWithSingleUnit = 5;
constexpr int kUnitVariant = 0;  // (0,0)
constexpr int kLVariant = 11;    // (0,0) (1,0) (0,1)
constexpr int kBarVariant = 6;   // (0,0) (0,1) (0,2)

// Stops a test (through ASSERT_NO_FATAL_FAILURE) whose scenario was written for
// seed 5's hand when another hand was dealt.
inline void CheckSeedFiveHand(const json& state) {
  ASSERT_EQ(state.at("hand").size(), 3u);
  ASSERT_EQ(state["hand"][0]["variant"], kUnitVariant) << "the scenario was written for seed 5's hand";
  ASSERT_EQ(state["hand"][1]["variant"], kLVariant) << "the scenario was written for seed 5's hand";
  ASSERT_EQ(state["hand"][2]["variant"], kBarVariant) << "the scenario was written for seed 5's hand";
}

// With kSeedWithSingleUnit: the L completes row 9 at 0.8 s (score 10); at 1.5 s
// the board is filled but for its diagonal and (2,0); the single unit goes to
// (2,0) at 2.0 s, which completes no line and leaves no two free cells side by
// side, so neither bigger block fits: the game is over at 2.5 s.
constexpr double kGameOverTime = 2.5;

inline std::string GameOverScript() {
  Cells rowNine;
  for (int x = 1; x < 10; ++x) rowNine.insert({x, 9});
  Cells keep = {{2, 0}, {0, 8}, {1, 8}};  // (0,8) and (1,8): what is left of the L
  for (int i = 0; i < 10; ++i) keep.insert({i, i});
  return "0.1 click playButton\n" + FillCells(0.2, rowNine) + Carry(0.5, HandBlockPosition(1, kLVariant), 0, 8) +
         FillCells(1.5, AllCellsExcept(keep)) + Carry(1.7, HandBlockPosition(0, kUnitVariant), 2, 0);
}

}  // namespace tarvix::test
