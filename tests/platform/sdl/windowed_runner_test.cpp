// The windowed runner as the program's user meets it: what happens with no
// display, and the options and inputs it turns down.
#include "app/windowed_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "../../program_run.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using test::ProgramRun;

// The tarvix program with no display named, whatever the test machine has.
ProgramRun Tarvix(const std::string& arguments) {
  // Unsetting the three variables leaves SDL to find a display by itself, and 2>&1 folds the error
  // stream into run.output, so the checks below see a message whichever stream carries it.
  return test::RunCommand(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ") +
                          TARVIX_BINARY + " " + arguments + " 2>&1");
}

TEST(WindowedRunnerTest, WithNoDisplayItSaysSoInOneLineAndPointsToTheHeadlessGame) {
  test::TempFolder folder;
  const ProgramRun run = Tarvix("--seed 7 --data-dir " + (folder.Path() / "data").string());
  EXPECT_EQ(run.status, 1);
  // One newline in the combined output means one finished line, so both commands searched for
  // below must stand in that same line.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  EXPECT_NE(run.output.find("tarvix --headless"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("tarvix --headless --autoplay --games 3"), std::string::npos) << run.output;
}

// Each case runs the whole program as a child process. Status 2 marks a refused option or input,
// as opposed to the status 1 that the missing display gives above.
TEST(WindowedRunnerTest, BadOptionsAndInputsAreTurnedDownBeforeAnythingRuns) {
  test::TempFolder folder;
  const std::string data = " --data-dir " + (folder.Path() / "data").string();
  // The time and the two numbers have the shape of a good script line, so only the command word
  // can be what is refused.
  test::WriteTextFile(folder.Path() / "bad.txt", "0.5 jump 1 2\n");
  struct Case {
    const char* name;
    std::string arguments;
    int status;
    const char* says;
  };
  // The first three cases name a relative x.png, which would land in the working directory if the
  // program accepted them.
  const Case cases[] = {
      {"window size not WxH", "--window 540 --screenshot x.png", 2, "WxH"},
      {"window size zero", "--window 0x960 --screenshot x.png", 2, "WxH"},
      {"screenshot of a headless run", "--headless --screenshot x.png", 2, "excludes"},
      {"bad script",
       "--screenshot " + (folder.Path() / "x.png").string() + " --script " + (folder.Path() / "bad.txt").string(), 2,
       "unknown command"},
      {"screenshot into a missing folder", "--run-for 0.1 --screenshot " + (folder.Path() / "no/x.png").string(), 2,
       "no such folder for the screenshot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = Tarvix(c.arguments + data);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

TEST(WindowedRunnerTest, WindowSizesAreTwoPositiveWholeNumbers) {
  struct Case {
    const char* text;
    std::optional<platform::ScreenSize> size;
  };
  // The good sizes show that both x and X separate the numbers. The bad ones cover a missing half,
  // a zero, a sign, text after the second number and a fraction.
  const Case cases[] = {{"540x960", platform::ScreenSize{540, 960}},
                        {"1080X1920", platform::ScreenSize{1080, 1920}},
                        {"540", std::nullopt},
                        {"x960", std::nullopt},
                        {"540x", std::nullopt},
                        {"0x960", std::nullopt},
                        {"-540x960", std::nullopt},
                        {"540x960x2", std::nullopt},
                        {"54.0x960", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto size = app::ParseWindowSize(c.text);
    // This has to be an ASSERT: once both sides agree on having a value, testing size alone is
    // enough to dereference c.size as well.
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(size->width, c.size->width);
      EXPECT_EQ(size->height, c.size->height);
    }
  }
}

}  // namespace
}  // namespace tarvix
