// What a player does once a loader run shows its home screen: press Play and
// drop the first block of the hand where it completes lines, with real pointer
// input through the script player. Used to check that a start ends in a game
// that takes a drag and scores a clear.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "app/script.h"
#include "app/script_player.h"
#include "app/state_dump.h"
#include "loader_run.h"

namespace tarvix::test {

inline nlohmann::json StateOf(LoaderRun& run) { return nlohmann::json::parse(app::DumpState(*run.host)); }

// Plays script lines whose times count from now, then runs `settle` more seconds; the state after.
inline nlohmann::json PlayFromNow(LoaderRun& run, const std::string& lines, double settle) {
  const double start = run.Time();
  std::istringstream in(lines);
  std::string shifted;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    double at = 0;
    std::string rest;
    words >> at;
    std::getline(words, rest);
    shifted += Num(start + at) + rest + "\n";
  }
  app::ScriptError error;
  std::optional<app::Script> script = app::ParseScript(shifted, "moves", error);
  EXPECT_TRUE(script) << error.message;
  if (!script) return nullptr;
  std::ostringstream err;
  app::ScriptPlayer player(*script, *run.host, [&run](const platform::InputEvent& e) { run.backend.Push(e); }, err);
  // Bounded: a drag that never ends fails the test instead of hanging it.
  for (int frames = 0; !player.Done() && frames < 60 * 30; ++frames) {
    EXPECT_TRUE(player.Step(run.Time())) << err.str();
    run.Engine().RunFrame();
  }
  EXPECT_TRUE(player.Done()) << "the script did not finish";
  EXPECT_EQ(err.str(), "");
  const double end = run.Time() + settle;
  while (run.Time() < end) run.Engine().RunFrame();
  return StateOf(run);
}

struct ClearResult {
  bool landed = false;  // the block left the hand for the board
  int lines = 0;        // lines its drop completed
  int score = 0;
  int points = 0;       // in force when the lines were scored
};

// Play, then the first hand block into the bottom-left corner, every other
// cell of the rows it covers filled first, so that the drop completes them all.
inline ClearResult ClearRowsWithTheFirstBlock(LoaderRun& run) {
  const nlohmann::json home = StateOf(run);
  const nlohmann::json& first = home.at("hand").at(0);
  int minX = 99, minY = 99;
  for (const nlohmann::json& u : first.at("units")) {
    minX = std::min(minX, static_cast<int>(u.at(0).get<double>()));
    minY = std::min(minY, static_cast<int>(u.at(1).get<double>()));
  }
  const int cx = -minX, cy = -minY;
  std::set<std::pair<int, int>> units;
  std::set<int> rows;
  for (const nlohmann::json& u : first.at("units")) {
    const int x = cx + static_cast<int>(u.at(0).get<double>()), y = cy + static_cast<int>(u.at(1).get<double>());
    units.insert({x, y});
    rows.insert(y);
  }
  std::string lines = "0.0 click playButton\n";
  for (int y : rows) {
    for (int x = 0; x < 10; ++x) {
      if (!units.count({x, y})) lines += "0.1 fill " + std::to_string(x) + " " + std::to_string(y) + " 1 1\n";
    }
  }
  lines += "0.3 drag 0 " + std::to_string(cx) + " " + std::to_string(cy) + "\n";
  const nlohmann::json after = PlayFromNow(run, lines, 1.0);  // the cells clear one by one
  ClearResult result;
  result.landed = after.at("hand").at(0).at("placed").get<bool>();
  result.lines = static_cast<int>(rows.size());
  result.score = after.at("score").get<int>();
  result.points = after.at("points").get<int>();
  return result;
}

}  // namespace tarvix::test
