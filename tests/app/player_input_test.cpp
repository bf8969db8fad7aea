// Script input and the bot reach only what a player's finger could: the real
// program on its default start, where the loading screen covers the game
// first.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../program_run.h"
#include "scenario.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using test::json;

// Matches by substring, so a caller can give just the part of a log line it cares about. A state
// without a `log` array throws from `at` instead of returning false.
bool LogHas(const json& state, const std::string& text) {
  for (const json& line : state.at("log")) {
    if (line.at("text").get<std::string>().find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(PlayerInput, WhatNoFingerCouldReachIsNotPressedAndTheRunSaysSo) {
  // `says` decides which checks a row gets: with a text, that refusal must be reported; with
  // nullptr, the click must go through and the run print nothing at all.
  const struct {
    const char* name;
    const char* options;
    const char* script;  // ends with a dump at 1.0 s (`state`)
    const char* says;    // on standard error and in the log
    bool homeStillOpen;
  } cases[] = {
      {"a button under the loading screen", "", "0.1 click playButton\n",
       "line 1: click playButton: not pressed: it is covered by Backdrop (in GameDownloader)", true},
      {"a block under the loading screen", "", "0.2 drag 1 1 1\n",
       "line 1: drag 1: the block is not picked up: it is covered by Backdrop (in GameDownloader)", true},
      {"a hidden button", "--no-loader", "0.1 click resumeButton\n",
       "line 1: click resumeButton: not pressed: it is not shown", true},
      {"a block under the home screen", "--no-loader", "0.5 drag 1 1 1\n",
       "line 1: drag 1: the block is not picked up: it is covered by", true},
      {"a button after the loading screen", "", "2.0 click playButton\n", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    const fs::path script = folder.Path() / "script.txt", dump = folder.Path() / "state.json";
    // The state is dumped at 2.5 s, after the latest action in the table (the click at 2.0 s), so
    // one time serves every row.
    test::WriteTextFile(script, std::string(c.script) + "2.5 dump " + dump.string() + "\n");
    // Each row gets its own data folder, so no row starts from what another saved. Standard error
    // is folded into the output, where the refusals are looked for.
    const test::ProgramRun run =
        test::RunCommand(std::string(TARVIX_BINARY) + " --headless --seed 7 " + c.options + " --data-dir " +
                         (folder.Path() / "data").string() + " --script " + script.string() + " 2>&1");
    // A refused press is reported but does not fail the run: the status is 0 in every row.
    ASSERT_EQ(run.status, 0) << run.output;
    const json state = test::ReadJsonFile(dump);
    ASSERT_FALSE(state.is_null());
    EXPECT_EQ(state["screens"]["home"], c.homeStillOpen);
    EXPECT_EQ(test::OccupiedCells(state), 0) << "nothing landed";
    if (c.says) {
      EXPECT_NE(run.output.find(std::string("tarvix: ") + c.says), std::string::npos) << run.output;
      EXPECT_TRUE(LogHas(state, c.says)) << "the log the dump carries says it too";
    } else {
      EXPECT_EQ(run.output, "");
    }
  }
}

// The bot's game lines against the game's own count, as its analytics hits
// carry it: the hits wait in the queue, the collector being a closed port.
TEST(PlayerInput, TheBotWaitsForTheGameAndCountsTheBlocksThatLanded) {
  test::TempFolder folder;
  const fs::path data = folder.Path() / "data";
  // The settings document is stored as a string inside the preferences, hence the two `dump`
  // calls: the inner one makes the text, the outer one escapes it.
  const json document = {{"mainData", {{"devGameName", "Tarvix"}, {"analyticsTrackingID", "UA-1-1"}}}};
  test::WriteTextFile(data / "preferences.json",
                      json{{"strings", {{"TarvixmainJsonDataText", document.dump()}}}}.dump());
  const test::ProgramRun run =
      test::RunCommand(std::string(TARVIX_BINARY) + " --headless --autoplay --games 3 --seed 5 --data-dir " +
                       data.string() + " --analytics-endpoint http://127.0.0.1:9/collect 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<int> botDrops;
  const std::regex gameLine(R"(game \d+: score \d+, drops (\d+), lines \d+)");
  for (std::sregex_iterator m(run.output.begin(), run.output.end(), gameLine), end; m != end; ++m) {
    botDrops.push_back(std::stoi((*m)[1]));
  }
  std::vector<int> hitDrops;
  // The payload is URL-encoded, so the space in the label is matched as %20. From
  // "el=Blocks%20Placed&ev=12" the capture is 12; hits without this label are skipped.
  const std::regex placedHit(R"(el=Blocks%20Placed&ev=(\d+))");
  const json queue = test::ReadJsonFile(data / "analytics_queue.json");
  for (const json& hit : queue.at("hits")) {
    // The match keeps iterators into the searched string, so the payload needs a named copy that
    // outlives it.
    const std::string payload = hit.at("payload");
    std::smatch m;
    if (std::regex_search(payload, m, placedHit)) hitDrops.push_back(std::stoi(m[1]));
  }
  // Without this count, two empty lists would compare equal below and the test would pass having
  // seen no game.
  ASSERT_EQ(botDrops.size(), 3u) << run.output;
  // Compared element by element, so the hits must also be queued in the order the games were
  // played.
  EXPECT_EQ(botDrops, hitDrops) << run.output;
  EXPECT_EQ(run.output.find("not pressed"), std::string::npos) << "the bot taps only what it can reach";
}

}  // namespace
}  // namespace tarvix
