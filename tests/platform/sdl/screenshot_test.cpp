// Screenshots of the running game in a real SDL window (offscreen driver,
// software renderer): each named region must show what the game puts there.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "app/windowed_runner.h"
#include "../../program_run.h"
#include "sdl_test_support.h"

namespace tarvix {
namespace {

using platform::PixelImage;
using test::CanvasBox;
using test::Hex;
using test::Layout;
using test::PixelBox;
using test::Rgb;
using test::WorldBox;

// Label colours of the content; everything else is compared region to region,
// so the checks hold whether a sprite is a flat shape or a generated picture.
constexpr Rgb kLabelText = Hex(0xf8fafc);
// The camera's clear colour: what a frame shows where nothing is drawn.
constexpr Rgb kClear = Hex(0x0f172a);

using BoxOf = PixelBox (*)(const Layout&);

struct Check {
  enum class Kind { Differs, Text, AwayFrom };
  Kind kind;
  const char* what;
  BoxOf box;
  BoxOf other = nullptr;            // Differs: the region it must not look like
  double amount = 0.0;              // Differs: least colour distance; Text: least share
  Rgb colour{};                     // AwayFrom: the colour the region's mean must not be near
};

// The mean colours of the two regions are at least `distance` apart.
Check Differs(const char* what, BoxOf box, BoxOf other, double distance) {
  return {Check::Kind::Differs, what, box, other, distance};
}
// At least `share` of the region is in the label colour.
Check Text(const char* what, BoxOf box, double share) { return {Check::Kind::Text, what, box, nullptr, share}; }
// The region's mean colour is at least `distance` from `colour`.
Check AwayFrom(const char* what, BoxOf box, Rgb colour, double distance) {
  Check c{Check::Kind::AwayFrom, what, box, nullptr, distance};
  c.colour = colour;
  return c;
}

struct ScreenshotCase {
  const char* name;
  platform::ScreenSize window;
  double runFor;
  std::string script;
  bool throughCommandLine = false;  // the tarvix program, with no display named, instead of the runner in-process
  std::vector<Check> checks;
};

// The top of a window taller than 9:16, above where a 9:16 area would start.
PixelBox AboveThePortraitArea(const Layout& l) {
  return {0, 0, l.width, std::max(1, (l.height - l.width * 16 / 9) / 2 - 4)};
}
PixelBox Board(const Layout& l) { return WorldBox(l, 4.5f, 4.5f, 10.0f, 10.0f); }
// On row 3, which the game-over panel leaves free between the score and the
// buttons: a cell the final board holds, and a free cell of its diagonal.
PixelBox FinalBoardCell(const Layout& l) { return WorldBox(l, 6.0f, 3.0f, 0.6f, 0.6f); }
PixelBox FinalBoardFreeCell(const Layout& l) { return WorldBox(l, 3.0f, 3.0f, 0.6f, 0.6f); }
PixelBox LeftOfBoard(const Layout& l) { return WorldBox(l, -0.85f, 4.5f, 0.5f, 10.0f); }
PixelBox PlayButtonEnd(const Layout& l) { return CanvasBox(l, -220, -80, 60, 110); }
PixelBox BesidePlayButton(const Layout& l) { return CanvasBox(l, -320, -80, 50, 110); }
PixelBox AbovePlayButton(const Layout& l) { return CanvasBox(l, -220, 40, 60, 50); }
PixelBox HomeTitle(const Layout& l) { return CanvasBox(l, 0, 480, 900, 260); }
PixelBox GameOverTitle(const Layout& l) { return CanvasBox(l, 0, 420, 900, 180); }
PixelBox RestartButtonEnd(const Layout& l) { return CanvasBox(l, -200, -160, 60, 100); }
PixelBox BesideRestartButton(const Layout& l) { return CanvasBox(l, -300, -160, 50, 100); }
PixelBox HomeButtonEnd(const Layout& l) { return CanvasBox(l, 200, -360, 60, 100); }
PixelBox BetweenPanelButtons(const Layout& l) { return CanvasBox(l, 200, -260, 60, 40); }
// The held block sits 0.35 up and right of cells (4, 6), (5, 6), (5, 7). Its
// lower-left unit, the sliver of cell (4, 6) it leaves uncovered (marked), and
// the same places on the free, unmarked cell (1, 6).
PixelBox HeldUnit(const Layout& l) { return WorldBox(l, 4.35f, 6.35f, 0.6f, 0.6f); }
PixelBox UnmarkedUnitPlace(const Layout& l) { return WorldBox(l, 1.35f, 6.35f, 0.6f, 0.6f); }
PixelBox MarkedSliver(const Layout& l) { return WorldBox(l, 3.72f, 6.0f, 0.12f, 0.5f); }
PixelBox UnmarkedSliver(const Layout& l) { return WorldBox(l, 0.72f, 6.0f, 0.12f, 0.5f); }

std::string GameOverScript() {
  // Every cell taken but the diagonal: no full line, and no block of seed 7's hand fits.
  std::string s = "0.2 click playButton\n";
  for (int y = 0; y < 10; ++y) {
    if (y > 0) s += "0.3 fill 0 " + std::to_string(y) + " " + std::to_string(y) + " 1\n";
    if (y < 9)
      s += "0.3 fill " + std::to_string(y + 1) + " " + std::to_string(y) + " " + std::to_string(9 - y) + " 1\n";
  }
  return s + "0.5 drag 0 4 4\n";
}

const ScreenshotCase kCases[] = {
    {"home",
     {540, 960},
     0.5,
     "",
     false,
     {Differs("play button against the home card beside it", PlayButtonEnd, BesidePlayButton, 80),
      Differs("play button against the home card above it", PlayButtonEnd, AbovePlayButton, 80),
      Text("title", HomeTitle, 0.04)}},
    {"home, filling a 20:9 window",
     {540, 1200},
     0.5,
     "",
     false,
     {AwayFrom("the backdrop above the portrait area", AboveThePortraitArea, kClear, 20),
      Differs("play button against the home card beside it", PlayButtonEnd, BesidePlayButton, 80),
      Text("title", HomeTitle, 0.04)}},
    {"game, filling a 20:9 window",
     {540, 1200},
     0.8,
     "0.2 click playButton\n",
     false,
     {AwayFrom("the background above the portrait area", AboveThePortraitArea, kClear, 20),
      Differs("board against the background beside it", Board, LeftOfBoard, 8)}},
    {"home, in a squatter window, from the command line with no display",
     {600, 900},
     1.5,  // the program starts with the loader, whose screen is gone by then
     "",
     true,
     {Differs("play button against the home card beside it", PlayButtonEnd, BesidePlayButton, 80),
      Differs("play button against the home card above it", PlayButtonEnd, AbovePlayButton, 80),
      Text("title", HomeTitle, 0.04)}},
    {"game",
     {720, 1280},
     1.2,
     "0.2 click playButton\n0.5 down 0.5 -3.2\n0.9 move 3 3\n1.0 move 4.35 4.35\n",
     false,
     {Differs("board against the background beside it", Board, LeftOfBoard, 8),
      Differs("held block against a free cell", HeldUnit, UnmarkedUnitPlace, 40),
      Differs("marked cell against an unmarked one", MarkedSliver, UnmarkedSliver, 30)}},
    {"game over",
     {540, 960},
     2.5,
     GameOverScript(),
     false,
     {Differs("restart button against the panel beside it", RestartButtonEnd, BesideRestartButton, 80),
      // Home is the quieter, secondary button, as on the pause screen.
      Differs("home button against the panel between the buttons", HomeButtonEnd, BetweenPanelButtons, 10),
      Text("title", GameOverTitle, 0.04),
      Differs("the final board under the panel: a held cell against a free one", FinalBoardCell, FinalBoardFreeCell, 25)}},
};

void Shoot(const ScreenshotCase& c, const test::TempFolder& folder, std::string& log, PixelImage& image) {
  const test::fs::path script = folder.Path() / "script.txt";
  const test::fs::path picture = folder.Path() / "shot.png";
  test::WriteTextFile(script, c.script);
  if (c.throughCommandLine) {
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + TARVIX_BINARY +
                                " --seed 7 --data-dir " + (folder.Path() / "data").string() + " --run-for " +
                                std::to_string(c.runFor) + " --script " + script.string() + " --window " +
                                std::to_string(c.window.width) + "x" + std::to_string(c.window.height) +
                                " --screenshot " + picture.string() + " 2>&1";
    const test::ProgramRun run = test::RunCommand(command);
    log = "$ " + command + "\n" + run.output;
    EXPECT_EQ(run.status, 0) << log;
  } else {
    test::UseOffscreenSdl();
    app::WindowedOptions options;
    options.run.host.seed = 7;
    options.run.host.dataDir = (folder.Path() / "data").string();
    options.run.runFor = c.runFor;
    options.run.scriptFile = script.string();
    options.screenshotFile = picture.string();
    options.window = c.window;
    std::ostringstream out, err;
    EXPECT_EQ(app::RunWindowed(options, out, err), 0) << err.str();
    log = out.str() + err.str();
  }
  std::string error;
  EXPECT_TRUE(platform::LoadPng(picture.string(), image, error)) << error << "\n" << log;
}

struct Mean {
  double r = 0, g = 0, b = 0;
};

Mean MeanColour(const PixelImage& image, PixelBox box) {
  Mean m;
  long n = 0;
  for (int y = std::max(0, box.y0); y < std::min(image.height, box.y1); ++y) {
    for (int x = std::max(0, box.x0); x < std::min(image.width, box.x1); ++x) {
      const std::uint8_t* p = image.rgba.data() + (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
      m.r += p[0];
      m.g += p[1];
      m.b += p[2];
      ++n;
    }
  }
  if (n) m = {m.r / double(n), m.g / double(n), m.b / double(n)};
  return m;
}

double Distance(Mean a, Mean b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

TEST(ScreenshotTest, EachScreenShowsItsPartsWhereTheGamePutsThem) {
  for (const ScreenshotCase& c : kCases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    std::string log;
    PixelImage image;
    Shoot(c, folder, log, image);
    ASSERT_EQ(image.width, c.window.width) << log;
    ASSERT_EQ(image.height, c.window.height) << log;
    EXPECT_GT(test::BrightnessSpread(image), 10.0) << "a blank frame";
    const Layout layout{c.window.width, c.window.height};
    for (const Check& check : c.checks) {
      SCOPED_TRACE(check.what);
      const PixelBox box = check.box(layout);
      switch (check.kind) {
        case Check::Kind::Differs:
          EXPECT_GE(Distance(MeanColour(image, box), MeanColour(image, check.other(layout))), check.amount);
          break;
        case Check::Kind::Text: EXPECT_GE(test::Share(image, box, kLabelText), check.amount); break;
        case Check::Kind::AwayFrom: {
          const Mean clear{double(check.colour.r), double(check.colour.g), double(check.colour.b)};
          EXPECT_GE(Distance(MeanColour(image, box), clear), check.amount);
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvix
