// The log: the latest lines in the history, the console since it was last cleared.
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "../test_engine.h"
#include "platform/core/scene.h"

namespace tarvix {
namespace {

using platform::HeadlessBackend;
using platform::LogLevel;
using platform::LogLine;

// Writes lines to a log and compares its two views: the history, which loses lines through its
// capacity, and the console, which also starts over when cleared. Reducing lines to their text
// lets a whole sequence be compared at once, so levels and times are checked separately. The first
// test writes from inside running frames to give its lines a known time, while the last one uses
// logs without an engine.
std::vector<std::string> Texts(const std::deque<LogLine>& lines) {
  std::vector<std::string> out;
  for (const LogLine& line : lines) out.push_back(line.text);
  return out;
}

TEST(LogTest, LinesKeepTheirLevelAndTheRealTimeOfTheirFrame) {
  test::TestEngine te;
  te.GetTime().timeScale = 0.0f;  // game time stands still; the log's clock must not
  platform::Log& log = te.engine.GetLog();
  auto* writer = te.GetScene().CreateObject("writer")->AddComponent<test::Hooks>();
  writer->onUpdate = [&] {
    if (te.Frame() == 3) log.Info("ready");
    if (te.Frame() == 12) log.Error("broken");
  };
  te.Step(20);

  const std::deque<LogLine>& history = log.History();
  // Stops the test before the indexing below, and shows that the engine adds no lines of its own.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].text, "ready");
  EXPECT_EQ(history[0].level, LogLevel::Info);
  // Frame 0 is at time zero, so a line from frame 3 carries three steps. Game time would give 0
  // for both lines.
  EXPECT_DOUBLE_EQ(history[0].time, 3 * HeadlessBackend::kFrameStep);
  EXPECT_EQ(history[1].text, "broken");
  EXPECT_EQ(history[1].level, LogLevel::Error);
  EXPECT_DOUBLE_EQ(history[1].time, 12 * HeadlessBackend::kFrameStep);
}

TEST(LogTest, ClearingTheConsoleKeepsTheHistory) {
  test::TestEngine te;
  platform::Log& log = te.engine.GetLog();
  log.Info("one");
  log.Error("two");
  ASSERT_EQ(Texts(log.Console()), (std::vector<std::string>{"one", "two"}));

  log.ClearConsole();
  EXPECT_TRUE(log.Console().empty());
  log.Info("three");
  EXPECT_EQ(Texts(log.Console()), (std::vector<std::string>{"three"}));
  EXPECT_EQ(Texts(log.History()), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(log.History()[1].level, LogLevel::Error);
}

// A long session writes without end; the log keeps the latest lines in order
// and counts the rest, so its memory stays flat.
TEST(LogTest, HistoryAndConsoleKeepTheLatestLinesAndCountTheDropped) {
  platform::Log log;
  log.SetCapacity(3);
  for (int i = 1; i <= 5; ++i) log.Info("line " + std::to_string(i));
  EXPECT_EQ(Texts(log.History()), (std::vector<std::string>{"line 3", "line 4", "line 5"}));
  EXPECT_EQ(Texts(log.Console()), (std::vector<std::string>{"line 3", "line 4", "line 5"}));
  EXPECT_EQ(log.DroppedLines(), 2u);

  log.ClearConsole();
  log.Error("line 6");
  EXPECT_EQ(Texts(log.History()), (std::vector<std::string>{"line 4", "line 5", "line 6"}));
  EXPECT_EQ(Texts(log.Console()), (std::vector<std::string>{"line 6"}));
  EXPECT_EQ(log.DroppedLines(), 3u) << "clearing the console drops nothing from the history";

  log.SetCapacity(1);
  EXPECT_EQ(Texts(log.History()), (std::vector<std::string>{"line 6"}));
  EXPECT_EQ(log.DroppedLines(), 5u);

  platform::Log fresh;
  for (std::size_t i = 0; i < platform::Log::kDefaultCapacity + 10; ++i) fresh.Info("x");
  EXPECT_EQ(fresh.History().size(), platform::Log::kDefaultCapacity);
  EXPECT_EQ(fresh.DroppedLines(), 10u);
}

}  // namespace
}  // namespace tarvix
