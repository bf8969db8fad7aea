// The README's headless example, run exactly as the README prints it: the
// default start (the loader and its loading screen), from a folder holding the
// examples, with no --data-dir. It must clear a line, and give the same run the
// second time without touching any data folder of the user's.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../program_run.h"
#include "scenario.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using test::json;

const fs::path kSourceRoot = fs::path(TARVIX_ASSET_DIR).parent_path();
constexpr std::string_view kProgram = "./build/release/tarvix ";

// The command lines of the first shell block under the README's heading.
std::vector<std::string> ReadmeCommands(const std::string& heading) {
  std::ifstream in(kSourceRoot / "README.md");
  std::vector<std::string> commands;
  bool underHeading = false, inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) underHeading = line == "## " + heading;
    if (!underHeading) continue;
    if (line.rfind("```", 0) == 0) {
      if (inBlock) break;
      inBlock = true;
    } else if (inBlock && line.rfind(kProgram, 0) == 0) {
      commands.push_back(line);
    }
  }
  return commands;
}

// What the commands left in the folder they ran in, by file name.
struct ExampleRun {
  std::vector<test::ProgramRun> runs;
  std::map<std::string, json> files;
  std::vector<std::string> leftInTemp;  // the system temp folder after the runs
  bool userFolderWritten = false;
};

// Runs the commands in a fresh folder that holds the examples as the
// repository does, with the built program in place of the release build. The
// user's folders (HOME, XDG_DATA_HOME) and the temp folder point into the test's.
ExampleRun RunInFreshFolder(const std::vector<std::string>& commands) {
  test::TempFolder root;
  const fs::path work = root.Path() / "work", home = root.Path() / "home", temp = root.Path() / "tmp";
  for (const fs::path& folder : {work, home, temp}) fs::create_directories(folder);
  fs::copy(kSourceRoot / "examples", work / "examples", fs::copy_options::recursive);
  const std::string environment = "HOME=" + home.string() + " XDG_DATA_HOME= TMPDIR=" + temp.string() + " ";
  ExampleRun result;
  for (const std::string& command : commands) {
    const std::string line = std::string(TARVIX_BINARY) + " " + command.substr(kProgram.size());
    result.runs.push_back(test::RunCommand("cd " + work.string() + " && " + environment + line + " 2>&1"));
  }
  for (const auto& entry : fs::directory_iterator(work)) {
    if (entry.path().extension() == ".json") result.files[entry.path().filename()] = test::ReadJsonFile(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(temp)) result.leftInTemp.push_back(entry.path().filename());
  result.userFolderWritten = !fs::is_empty(home);
  return result;
}

// The dump but for the analytics client id, which is drawn from the operating
// system's entropy on purpose: two runs are two clients.
json WithoutClientId(json state) {
  if (state.contains("prefs")) state["prefs"].erase("AnalyticsClientId");
  return state;
}

TEST(ReadmeExample, RunsAsPrintedClearsALineAndGivesTheSameRunEveryTime) {
  const std::vector<std::string> commands = ReadmeCommands("Running without a window");
  ASSERT_FALSE(commands.empty()) << "no command lines under the README's heading";
  bool playsTheExample = false;
  for (const std::string& c : commands) playsTheExample |= c.find("--script examples/play.txt") != std::string::npos;
  ASSERT_TRUE(playsTheExample) << "the README no longer runs examples/play.txt";

  const ExampleRun first = RunInFreshFolder(commands);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(first.runs[i].status, 0) << commands[i] << "\n" << first.runs[i].output;
    EXPECT_EQ(first.runs[i].output, "") << commands[i] << ": a tap that went nowhere is reported";
  }
  ASSERT_EQ(first.files.count("before-the-clear.json"), 1u);
  ASSERT_EQ(first.files.count("after-the-clear.json"), 1u);
  const json& before = first.files.at("before-the-clear.json");
  const json& after = first.files.at("after-the-clear.json");
  EXPECT_EQ(test::BoardOf(before).at(9), "########..");
  EXPECT_EQ(before["score"], 0);
  EXPECT_EQ(test::BoardOf(after).at(9), "..........") << "the bottom row cleared";
  EXPECT_GT(after["score"].get<int>(), 0);
  EXPECT_GT(first.files.at("state.json")["score"].get<int>(), 0);
  EXPECT_EQ(first.files.at("state.json")["loader"]["canvasActive"], false) << "the loading screen is gone";
  EXPECT_EQ(first.files.at("state.json")["savedGame"]["exists"], true) << "the game was saved, in the run's folder";
  EXPECT_TRUE(first.leftInTemp.empty()) << "which is deleted at exit";
  EXPECT_FALSE(first.userFolderWritten) << "the user's data folder is left alone";

  const ExampleRun second = RunInFreshFolder(commands);
  ASSERT_EQ(second.files.size(), first.files.size());
  for (const auto& [name, state] : first.files) {
    EXPECT_EQ(WithoutClientId(second.files.at(name)), WithoutClientId(state)) << name << " differs between runs";
  }
}

}  // namespace
}  // namespace tarvix
