// The screens at every window shape from 1:2.5 to 2:1, as the frame lays them
// out: what stands side by side never overlaps or touches, everything stays on
// the screen, and every caption fits its button at the pixel size it is drawn.
// Texts are measured with the font the SDL front end draws with.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/widgets/scene_layout.h"
#include "platform/widgets/ui.h"
#include "scene_run.h"
#include "services/services.h"

namespace tarvix {
namespace {

using platform::Rect;
using platform::ScreenSize;
using platform::UiElement;
using platform::UiLayer;

const ScreenSize kWindows[] = {{1920, 1080}, {3840, 2160}, {2160, 1080}, {800, 800},   {540, 960},
                               {1080, 1920}, {1080, 2400}, {1080, 2520}, {1080, 2700}, {200, 200}};

std::string Name(ScreenSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// The font the front end draws every label with, opened once per pixel size.
class Fonts {
 public:
  Fonts() { ready_ = TTF_Init() == 0; }
  ~Fonts() {
    for (auto& [px, font] : fonts_) TTF_CloseFont(font);
    if (ready_) TTF_Quit();
  }
  // The widest line of `text` in pixels at `px`; -1 when the font cannot be opened.
  int Width(const std::string& text, int px) {
    TTF_Font*& font = fonts_[px];
    if (!font && ready_) font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", px);
    if (!font) return -1;
    int widest = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      int w = 0, h = 0;
      if (TTF_SizeUTF8(font, text.substr(start, end - start).c_str(), &w, &h) == 0) widest = std::max(widest, w);
      start = end + 1;
    }
    return widest;
  }

 private:
  bool ready_ = false;
  std::map<int, TTF_Font*> fonts_;
};

struct Laid {
  std::vector<UiLayer> layers;
  ScreenSize screen;

  const UiLayer* LayerOf(const platform::SceneObject* o) const {
    for (const UiLayer& layer : layers) {
      if (&layer.canvas->Object() == o) return &layer;
      for (const UiElement& e : layer.elements) {
        if (e.object == o) return &layer;
      }
    }
    return nullptr;
  }
  const UiElement* Find(const platform::SceneObject* o) const {
    const UiLayer* layer = LayerOf(o);
    if (!layer) return nullptr;
    for (const UiElement& e : layer->elements) {
      if (e.object == o) return &e;
    }
    return nullptr;
  }
  platform::CanvasFit Fit(const platform::SceneObject* o) const {
    const UiLayer* layer = LayerOf(o);
    return layer ? platform::FitCanvas(*layer->canvas, screen) : platform::CanvasFit{};
  }
};

Laid LayOut(test::SceneRun& run) { return {platform::LayOutUi(run.Engine().GetScene()), run.Engine().Screen()}; }

platform::SceneObject* ChildNamed(platform::SceneObject* parent, std::string_view name) {
  for (std::size_t i = 0; parent && i < parent->ChildCount(); ++i) {
    if (parent->Child(i)->Name() == name) return parent->Child(i);
  }
  return nullptr;
}

bool Apart(const Rect& a, const Rect& b) {
  return a.xMax < b.xMin || b.xMax < a.xMin || a.yMax < b.yMin || b.yMax < a.yMin;
}

std::string Show(const Rect& r) {
  return "[" + std::to_string(int(r.xMin)) + ", " + std::to_string(int(r.yMin)) + " .. " + std::to_string(int(r.xMax)) +
         ", " + std::to_string(int(r.yMax)) + "]";
}

// The shown children of `parent` that have a place of their own, pairwise:
// none covers or touches another, and each lies on the screen.
void ExpectApartAndOnScreen(const Laid& laid, platform::SceneObject* parent) {
  ASSERT_NE(parent, nullptr);
  std::vector<const UiElement*> shown;
  for (std::size_t i = 0; i < parent->ChildCount(); ++i) {
    // A backdrop covers the screen under the rest; what has no size of its own only groups.
    const UiElement* e = laid.Find(parent->Child(i));
    if (e && !e->fillsScreen && e->rect.Width() > 0 && parent->Child(i)->ActiveInHierarchy()) shown.push_back(e);
  }
  ASSERT_GE(shown.size(), 2u) << parent->Name();
  const platform::CanvasFit fit = laid.Fit(parent);
  const Rect screen{0, 0, float(laid.screen.width), float(laid.screen.height)};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const platform::Vec2 lo = fit.ToScreen({shown[i]->rect.xMin, shown[i]->rect.yMin});
    const platform::Vec2 hi = fit.ToScreen({shown[i]->rect.xMax, shown[i]->rect.yMax});
    EXPECT_TRUE(lo.x >= screen.xMin - 0.5f && lo.y >= screen.yMin - 0.5f && hi.x <= screen.xMax + 0.5f &&
                hi.y <= screen.yMax + 0.5f)
        << shown[i]->object->Name() << " " << Show(shown[i]->rect) << " leaves the screen at " << fit.scale << " px a unit";
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      EXPECT_TRUE(Apart(shown[i]->rect, shown[j]->rect))
          << shown[i]->object->Name() << " " << Show(shown[i]->rect) << " meets " << shown[j]->object->Name() << " "
          << Show(shown[j]->rect);
    }
  }
}

// Every shown button's caption is narrower than the button, with a margin, at
// the pixel size the front end draws it.
void ExpectCaptionsFit(const Laid& laid, Fonts& fonts, platform::SceneObject* screen) {
  ASSERT_NE(screen, nullptr);
  for (platform::Button* button : screen->GetComponentsInChildren<platform::Button>()) {
    if (&button->Object() == screen) continue;  // a screen that is a button as a whole
    const UiElement* box = laid.Find(&button->Object());
    const auto* label = button->Object().GetComponentInChildren<platform::TextLabel>();
    const UiElement* caption = label ? laid.Find(&label->Object()) : nullptr;
    if (!box || !caption || label->text.empty()) continue;
    const platform::CanvasFit fit = laid.Fit(&button->Object());
    const int px = static_cast<int>(std::lround(label->fontSize * fit.scale * std::abs(caption->scale.y)));
    if (px < 1) continue;
    const int width = fonts.Width(label->text, px);
    ASSERT_GE(width, 0) << "the font cannot be opened";
    // A switch is a row: its caption has the row but for the switch beside it.
    const float room = (label->align == static_cast<int>(platform::TextAlign::Center) ? box->rect : caption->rect).Width();
    EXPECT_LE(float(width), room * fit.scale * 0.92f)
        << "\"" << label->text << "\" (" << width << " px) overflows " << button->Object().Name() << " ("
        << room * fit.scale << " px)";
  }
}

// Play, one drop, pause, Home, then New game pressed once: with a best score
// kept, the home screen with everything it can show (the best, Continue,
// "Sure? Tap again", the switch).
const std::string kFullHome =
    "0.1 click playButton\n0.5 drag 1 1 1\n1.5 click pauseButton\n2.1 click homeFromPauseButton\n2.5 click newGameButton\n";

TEST(ScreenLayout, TheHomeScreenKeepsItsPartsApartAndItsCaptionsInTheirButtons) {
  // The program's own services drive the Share stats switch; nothing here is sent anywhere but loopback.
  services::ServiceSettings settings;
  settings.analyticsEndpoint = "http://127.0.0.1:9/collect";
  services::InstallServices(settings);
  Fonts fonts;
  for (const ScreenSize window : kWindows) {
    SCOPED_TRACE(Name(window));
    test::SceneRun run(7, kFullHome, window, false, R"({"ints": {"TarvixBestScore": 120}})");
    run.Run(2.7);
    Tarvix& game = run.Game();
    ASSERT_TRUE(Tarvix::IsOpen(game.homeScreen)) << "set-up";
    ASSERT_TRUE(game.homeBestScoreText->Object().ActiveInHierarchy()) << "set-up";
    ASSERT_TRUE(game.savedGame.newGameButton->Object().ActiveInHierarchy()) << "set-up";
    const Laid laid = LayOut(run);
    ASSERT_NO_FATAL_FAILURE(ExpectApartAndOnScreen(laid, game.homeScreen.Get()));
    ExpectCaptionsFit(laid, fonts, game.homeScreen.Get());
    // The switch's caption and the switch beside it.
    platform::SceneObject* row = ChildNamed(game.homeScreen.Get(), "AnalyticsSwitch");
    const UiElement* caption = laid.Find(ChildNamed(row, "Label"));
    const UiElement* track = laid.Find(ChildNamed(row, "Track"));
    ASSERT_TRUE(caption && track);
    EXPECT_TRUE(Apart(caption->rect, track->rect)) << Show(caption->rect) << " meets " << Show(track->rect);
    // The switch shows its state by where its knob is: right for on, left for off.
    auto knobRight = [&](const Laid& l) {
      const UiElement* knob = l.Find(ChildNamed(row, "Knob"));
      const UiElement* rail = l.Find(ChildNamed(row, "Track"));
      return knob && rail && knob->rect.xMin + knob->rect.xMax > rail->rect.xMin + rail->rect.xMax;
    };
    EXPECT_TRUE(knobRight(laid)) << "on";
    ASSERT_TRUE(row->GetComponent<platform::Button>()->Click());
    const Laid off = LayOut(run);
    EXPECT_FALSE(knobRight(off)) << "off";
    ExpectCaptionsFit(off, fonts, game.homeScreen.Get());

    // The tutorial's card leaves the home screen's round buttons free.
    ASSERT_TRUE(game.infoButton->Click());
    run.Frame();
    const Laid tutorial = LayOut(run);
    for (const platform::ObjectRef& page : game.tutorialImages) {
      ASSERT_TRUE(page.Get());
      page->SetActive(true);
      const Laid withPage = LayOut(run);
      for (platform::Button* round : {game.infoButton.Get(), game.soundButton.Get()}) {
        EXPECT_TRUE(Apart(withPage.Find(page.Get())->rect, withPage.Find(&round->Object())->rect))
            << page->Name() << " covers " << round->Object().Name();
      }
      page->SetActive(false);
    }
    EXPECT_NE(tutorial.Find(ChildNamed(game.tutorialWindow.Get(), "PageDots")), nullptr);
  }
}

TEST(ScreenLayout, TheLoadingScreensTitleAndColourStripStayApart) {
  for (const ScreenSize window : kWindows) {
    SCOPED_TRACE(Name(window));
    test::SceneRun run(7, "", window, /*loader=*/true);
    run.Frame();
    const Laid laid = LayOut(run);
    platform::SceneObject* canvas = nullptr;
    for (const UiLayer& layer : laid.layers) {
      if (layer.canvas->Object().Name() == "LoadingCanvas") canvas = &layer.canvas->Object();
    }
    ASSERT_NE(canvas, nullptr) << "the loading screen shows at the first frame";
    ASSERT_NE(ChildNamed(canvas, "ColourStrip"), nullptr);
    ExpectApartAndOnScreen(laid, canvas);
  }
}

TEST(ScreenLayout, ThePlayPauseAndGameOverScreensKeepTheirPartsApart) {
  Fonts fonts;
  for (const ScreenSize window : {ScreenSize{1920, 1080}, ScreenSize{800, 800}, ScreenSize{540, 960},
                                  ScreenSize{1080, 2700}}) {
    SCOPED_TRACE(Name(window));
    // A short pause before the game of test::GameOverScript gets going.
    std::string script = test::GameOverScript();
    const std::string play = "0.1 click playButton\n";
    ASSERT_EQ(script.rfind(play, 0), 0u) << "set-up";
    script.insert(play.size(), "0.13 click pauseButton\n0.16 click resumeButton\n");
    test::SceneRun run(test::kSeedWithSingleUnit, script, window);
    Tarvix& game = run.Game();
    // Play: the score and the pause button of the top bar.
    run.Run(0.12);
    ASSERT_TRUE(game.pauseButton->Object().ActiveInHierarchy()) << "set-up";
    {
      const Laid laid = LayOut(run);
      const UiElement* score = laid.Find(&game.scoreText->Object());
      const UiElement* pause = laid.Find(&game.pauseButton->Object());
      ASSERT_TRUE(score && pause);
      EXPECT_TRUE(Apart(score->rect, pause->rect)) << Show(score->rect) << " and " << Show(pause->rect);
    }
    run.Run(0.025);
    ASSERT_TRUE(Tarvix::IsOpen(game.PauseScreen())) << "set-up";
    {
      const Laid laid = LayOut(run);
      ExpectApartAndOnScreen(laid, game.PauseScreen().Get());
      ExpectCaptionsFit(laid, fonts, game.PauseScreen().Get());
    }
    ASSERT_TRUE(run.RunUntil([&] { return Tarvix::IsOpen(game.gameOverPanel); }, test::kGameOverTime + 1.0));
    const Laid laid = LayOut(run);
    ExpectApartAndOnScreen(laid, game.gameOverPanel.Get());
    ExpectCaptionsFit(laid, fonts, game.gameOverPanel.Get());
  }
}

// A three-line clear: "3", "lines!" and "+90" each keep a place of their own
// for as long as any of them shows.
TEST(ScreenLayout, TheComboAndThePointsOfAClearNeverOverlap) {
  const std::string script = "0.1 click playButton\n0.2 fill 1 0 9 3\n0.5 drag 2 0 1\n";
  for (const ScreenSize window : {ScreenSize{1080, 1920}, ScreenSize{1920, 1080}, ScreenSize{1080, 2700}}) {
    SCOPED_TRACE(Name(window));
    test::SceneRun run(test::kSeedWithSingleUnit, script, window);
    Tarvix& game = run.Game();
    int framesTogether = 0;
    run.RunUntil(
        [&] {
          const platform::SceneObject* gain = game.gainLabel.Get();
          if (!Tarvix::IsOpen(game.multiplierGameobject) || !gain || !gain->ActiveInHierarchy()) return false;
          ++framesTogether;
          const Laid laid = LayOut(run);
          const UiElement* points = laid.Find(gain);
          for (const platform::TextLabel* text :
               game.multiplierGameobject->GetComponentsInChildren<platform::TextLabel>()) {
            const UiElement* e = laid.Find(&text->Object());
            EXPECT_TRUE(points && e && Apart(points->rect, e->rect))
                << "\"" << text->text << "\" " << (e ? Show(e->rect) : "") << " meets \"+" << game.score << "\" "
                << (points ? Show(points->rect) : "");
          }
          return false;
        },
        2.5);
    EXPECT_EQ(game.score, 90) << "set-up: three rows";
    EXPECT_GT(framesTogether, 10) << "set-up: the combo and the points show together";
  }
}

}  // namespace
}  // namespace tarvix
