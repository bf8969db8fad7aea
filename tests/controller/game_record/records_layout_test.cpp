// The records' widgets at every window shape from 1:2.5 to 2:1, as the frame
// lays them out beside the game's own: on the home screen, in play, on the
// game-over panel and on the statistics screen, nothing that stands side by
// side overlaps or touches, and everything stays on the screen.
#include <gtest/gtest.h>

#include <sstream>

#include "../../app/scenario.h"
#include "app/game_host.h"
#include "app/headless_runner.h"
#include "app/script.h"
#include "app/script_player.h"
#include "controller/tarvix.h"
#include "platform/headless/headless_backend.h"
#include "platform/widgets/scene_layout.h"

namespace tarvix::record {
namespace {

using platform::Rect;
using platform::SceneObject;
using platform::ScreenSize;
using platform::UiElement;

const ScreenSize kWindows[] = {{1920, 1080}, {2160, 1080}, {800, 800}, {540, 960}, {1080, 2400}, {1080, 2700}};

// The game in-process, frame by frame, with its records kept as the runners keep them.
class RecordsRun {
 public:
  RecordsRun(const std::filesystem::path& data, const std::string& script, ScreenSize screen, std::uint64_t seed = 7)
      : backend_(screen), host_(backend_, Options(data, seed)) {
    std::string error;
    if (!host_.Boot(error)) throw std::runtime_error(error);
    app::ScriptError parseError;
    std::optional<app::Script> parsed = app::ParseScript(script, "script", parseError);
    if (!parsed) throw std::runtime_error(parseError.message);
    player_.emplace(*parsed, host_, [this](const platform::InputEvent& e) { backend_.Push(e); }, err_);
  }

  void Run(double seconds) {
    platform::Engine& engine = host_.GetEngine();
    while (engine.GetTime().realtimeSinceStartup < seconds) {
      host_.Records()->BeforeFrame(host_.Controller());
      if (!player_->Step(engine.GetTime().realtimeSinceStartup)) throw std::runtime_error(err_.str());
      engine.RunFrame();
    }
    host_.Records()->BeforeFrame(host_.Controller());
  }
  Tarvix& Game() { return *host_.Controller(); }
  platform::Engine& Engine() { return host_.GetEngine(); }
  const std::string Errors() const { return err_.str(); }

 private:
  static app::HostOptions Options(const std::filesystem::path& data, std::uint64_t seed) {
    app::HostOptions options;
    options.seed = seed;
    options.dataDir = data.string();
    return options;
  }

  platform::HeadlessBackend backend_;
  app::GameHost host_;
  std::ostringstream err_;
  std::optional<app::ScriptPlayer> player_;
};

SceneObject* ChildNamed(const SceneObject* parent, std::string_view name) {
  for (std::size_t i = 0; parent && i < parent->ChildCount(); ++i) {
    if (parent->Child(i)->Name() == name) return parent->Child(i);
  }
  return nullptr;
}

bool Apart(const Rect& a, const Rect& b) {
  return a.xMax < b.xMin || b.xMax < a.xMin || a.yMax < b.yMin || b.yMax < a.yMin;
}

// The shown children of `screen` with a place of their own, and those of the
// records' groups put on it, pairwise apart and on the screen.
void ExpectApartAndOnScreen(platform::Engine& engine, const SceneObject* screen) {
  ASSERT_NE(screen, nullptr);
  const std::vector<platform::UiLayer> layers = platform::LayOutUi(engine.GetScene());
  const platform::UiLayer* layer = nullptr;
  std::vector<const UiElement*> shown;
  auto add = [&](const SceneObject* o) {
    for (const platform::UiLayer& l : layers) {
      for (const UiElement& e : l.elements) {
        if (e.object != o || e.fillsScreen || e.rect.Width() <= 0 || !o->ActiveInHierarchy()) continue;
        shown.push_back(&e);
        layer = &l;
      }
    }
  };
  for (std::size_t i = 0; i < screen->ChildCount(); ++i) {
    const SceneObject* child = screen->Child(i);
    if (child->Name().starts_with("Records")) {
      for (std::size_t k = 0; k < child->ChildCount(); ++k) add(child->Child(k));
    } else {
      add(child);
    }
  }
  ASSERT_GE(shown.size(), 2u) << screen->Name();
  const platform::CanvasFit fit = platform::FitCanvas(*layer->canvas, engine.Screen());
  const ScreenSize size = engine.Screen();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const platform::Vec2 lo = fit.ToScreen({shown[i]->rect.xMin, shown[i]->rect.yMin});
    const platform::Vec2 hi = fit.ToScreen({shown[i]->rect.xMax, shown[i]->rect.yMax});
    EXPECT_TRUE(lo.x >= -0.5f && lo.y >= -0.5f && hi.x <= size.width + 0.5f && hi.y <= size.height + 0.5f)
        << shown[i]->object->Name() << " leaves the screen";
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      EXPECT_TRUE(Apart(shown[i]->rect, shown[j]->rect))
          << shown[i]->object->Name() << " meets " << shown[j]->object->Name();
    }
  }
}

TEST(RecordsLayout, TheRecordsWidgetsKeepApartFromTheGamesOwnAtEveryWindowShape) {
  // Three games played first: the statistics screen has its chart, its plot and a best game.
  test::TempFolder played;
  {
    app::RunnerOptions bot;
    bot.host.seed = 5;
    bot.host.dataDir = played.Path().string();
    bot.autoplayGames = 3;
    std::ostringstream out, err;
    ASSERT_EQ(app::RunHeadless(bot, out, err), 0) << err.str();
  }
  for (const ScreenSize window : kWindows) {
    SCOPED_TRACE(std::to_string(window.width) + "x" + std::to_string(window.height));
    test::TempFolder folder;
    std::filesystem::copy(played.Path(), folder.Path(), std::filesystem::copy_options::recursive);
    {
      // The home screen with Continue and New game shown beside Daily, Statistics and today's best.
      RecordsRun run(folder.Path(),
                     "0.1 click playButton\n0.5 drag 1 1 1\n1.5 click pauseButton\n2.1 click homeFromPauseButton\n",
                     window);
      run.Run(2.5);
      ASSERT_TRUE(Tarvix::IsOpen(run.Game().bindings.homeScreen)) << run.Errors();
      ExpectApartAndOnScreen(run.Engine(), run.Game().bindings.homeScreen.Get());
    }
    {
      // In play: the hint button beside the score and the pause button.
      RecordsRun run(folder.Path(), "0.1 click newGameButton\n0.2 click newGameButton\n0.4 click hintButton\n", window);
      run.Run(0.6);
      const SceneObject* hint = ChildNamed(ChildNamed(run.Game().bindings.homeScreen->Parent(), "RecordsPlay"), "HintButton");
      ASSERT_TRUE(hint && hint->ActiveInHierarchy()) << run.Errors();
      ExpectApartAndOnScreen(run.Engine(), run.Game().bindings.homeScreen->Parent());
    }
    {
      // The statistics screen, filled.
      RecordsRun run(folder.Path(), "0.2 click statsButton\n", window);
      run.Run(0.4);
      const SceneObject* stats = ChildNamed(run.Game().bindings.homeScreen->Parent(), "RecordsStats");
      ASSERT_TRUE(stats && stats->ActiveInHierarchy()) << run.Errors();
      ExpectApartAndOnScreen(run.Engine(), stats);
    }
    {
      // The game-over panel with Watch replay, in a folder with no saved game to continue.
      test::TempFolder fresh;
      RecordsRun run(fresh.Path(), test::GameOverScript(), window, 5);
      run.Run(3.0);
      ASSERT_TRUE(Tarvix::IsOpen(run.Game().gameOverPanel)) << run.Errors();
      ExpectApartAndOnScreen(run.Engine(), run.Game().gameOverPanel.Get());
    }
  }
}

}  // namespace
}  // namespace tarvix::record
