/*
 * Adds the records' own panels to the game's screens and keeps them up to date. The constructor
 * instantiates four templates and wires their buttons to the RecordKeeper, which does the actual
 * work of starting a daily game, showing a hint or watching a replay. Update runs at the end of
 * the keeper's BeforeFrame and refreshes the small texts and button visibility. The statistics
 * page is filled only when it is opened, with its chart and plot rebuilt from small scene objects.
 * Panels and their parts are looked up by name, and a missing one is skipped.
 */
#include "controller/game_record/records_screens.h"

#include <algorithm>
#include <cmath>

#include "controller/game_record/record_keeper.h"
#include "controller/game_record/statistics.h"
#include "controller/tarvix.h"
#include "platform/engine.h"

namespace tarvix::record {
namespace {

using platform::ObjectRef;
using platform::SceneObject;

// Ties a button's field name, under which its clicks go into a replay, to the panel that holds it.
// The path is the name of a direct child of that panel, not a nested path.
struct ButtonPlace {
  std::string_view field;
  int screen;  // 0 home, 1 play, 2 game over, 3 statistics
  std::string_view path;
};

constexpr ButtonPlace kButtons[] = {
    {"dailyButton", 0, "DailyButton"},          {"statsButton", 0, "StatsButton"},
    {"hintButton", 1, "HintButton"},            {"watchReplayButton", 2, "WatchReplayButton"},
    {"statsCloseButton", 3, "StatsCloseButton"}, {"bestGameButton0", 3, "BestGameButton0"},
    {"bestGameButton1", 3, "BestGameButton1"},  {"bestGameButton2", 3, "BestGameButton2"},
};
// Must agree with the bestGameButton entries above: the field names are built from the index, and
// an index without an entry gets no action.
constexpr int kBestShown = 3;

// The chart's and the plot's drawing areas, in canvas units (their templates' sizes).
constexpr float kChartWidth = 900.0f, kChartHeight = 320.0f;
constexpr float kPlotWidth = 900.0f, kPlotHeight = 240.0f;
constexpr std::uint32_t kPlotColour = 0xfde047ffu;
constexpr std::uint32_t kCaptionColour = 0xcbd5e1ffu;

// Gives nullptr when the template or the parent is missing; the lookups below then find nothing
// and the setters do nothing.
SceneObject* Place(const Tarvix& game, const char* templateName, SceneObject* parent) {
  const SceneObject* original = game.GetEngine().Assets().FindTemplate(templateName);
  if (!original || !parent) return nullptr;
  return game.GetEngine().GetScene().Instantiate(*original, parent);
}

// The direct child of that name (children appended by others would shift an index).
SceneObject* ChildOf(const SceneObject* o, std::string_view name) {
  for (std::size_t i = 0; o && i < o->ChildCount(); ++i) {
    if (o->Child(i)->Name() == name) return o->Child(i);
  }
  return nullptr;
}

SceneObject* ChildNamed(const ObjectRef& root, std::string_view name) { return ChildOf(root.Get(), name); }

void SetText(SceneObject* o, const std::string& text) {
  if (!o) return;
  if (auto* label = o->GetComponent<platform::TextLabel>()) label->text = text;
}

void SetCaption(SceneObject* button, const std::string& text) {
  if (button) SetText(ChildOf(button, "Label"), text);
}

// Touches the object only when its state differs, so it can be called every frame.
void Show(SceneObject* o, bool shown) {
  if (o && o->ActiveSelf() != shown) o->SetActive(shown);
}

// A fresh holder for drawn pieces under an area, replacing the last one.
SceneObject* FreshLayer(platform::Scene& scene, SceneObject* area) {
  // The old layer is hidden and renamed before it is destroyed. Should it linger among the
  // children, it is neither seen nor found as "Drawn" in place of the new one.
  if (!area) return nullptr;
  if (SceneObject* old = ChildOf(area, "Drawn")) {
    old->SetActive(false);
    old->SetName("Gone");
    scene.Destroy(old);
  }
  return scene.CreateObject("Drawn", area);
}

// Positions are relative to the parent, and the callers treat them as the piece's centre.
SceneObject* Box(platform::Scene& scene, SceneObject* parent, platform::Vec2 at, platform::Vec2 size,
                 const platform::Sprite* sprite, std::uint32_t colour) {
  SceneObject* o = scene.CreateObject("Piece", parent);
  o->SetLocalPosition({at.x, at.y, 0.0f});
  auto* image = o->AddComponent<platform::Image>();
  image->sprite = sprite;
  image->colour = colour;
  o->AddComponent<platform::UiRect>()->size = size;
  return o;
}

// The label's box grows with the font: size 24 gives 72 by 33.6 units.
void Caption(platform::Scene& scene, SceneObject* parent, platform::Vec2 at, const std::string& text, float size) {
  SceneObject* o = scene.CreateObject("Caption", parent);
  o->SetLocalPosition({at.x, at.y, 0.0f});
  auto* label = o->AddComponent<platform::TextLabel>();
  label->text = text;
  label->fontSize = size;
  label->colour = kCaptionColour;
  o->AddComponent<platform::UiRect>()->size = {size * 3.0f, size * 1.4f};
}

// 1000 as "1k", 50000 as "50k".
std::string ShortNumber(int v) { return v >= 1000 && v % 1000 == 0 ? std::to_string(v / 1000) + "k" : std::to_string(v); }

// Minutes are not split into hours: 125 gives "2:05" and 3725 gives "62:05". A negative time reads
// "0:00".
std::string Duration(int seconds) {
  const int s = std::max(0, seconds);
  const std::string ss = std::to_string(s % 60);
  return std::to_string(s / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
}

}  // namespace

// Built once from the table. RecordKeeper walks this list every frame to hook new buttons, so an
// entry added to the table is recorded in replays too.
const std::vector<std::string_view>& RecordsScreens::ButtonNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const ButtonPlace& b : kButtons) v.push_back(b.field);
    return v;
  }();
  return names;
}

// The play and statistics panels go under the home screen's parent, so closing the home screen
// does not hide them with it. The other two live inside the screen they belong to.
RecordsScreens::RecordsScreens(Tarvix& game, RecordKeeper& keeper) : keeper_(keeper) {
  SceneObject* home = game.bindings.homeScreen.Get();
  SceneObject* canvas = home ? home->Parent() : nullptr;
  home_ = Place(game, "RecordsHome", home);
  play_ = Place(game, "RecordsPlay", canvas);
  over_ = Place(game, "RecordsGameOver", game.gameOverPanel.Get());
  stats_ = Place(game, "RecordsStats", canvas);
  colours_ = game.ColourSprites;
  // The button actions hold this reference and ask it again at each press, so a press after the
  // game object is gone does nothing.
  const platform::Ref<Tarvix> self(&game);
  Connect("dailyButton", [this, self] {
    if (Tarvix* t = self.Get()) keeper_.StartDaily(*t);
  });
  Connect("statsButton", [this] { OpenStats(); });
  Connect("statsCloseButton", [this] { CloseStats(); });
  Connect("hintButton", [this, self] {
    if (Tarvix* t = self.Get()) keeper_.ShowHint(*t);
  });
  Connect("watchReplayButton", [this] {
    if (keeper_.LastReplay()) keeper_.Watch(keeper_.LastReplay()->file);
  });
  for (int i = 0; i < kBestShown; ++i) {
    Connect("bestGameButton" + std::to_string(i), [this, i] {
      // The list is read afresh at the press and the index checked against it, so a button with no
      // game behind it does nothing.
      const std::vector<StoredReplay> best = keeper_.BestGames();
      if (static_cast<std::size_t>(i) < best.size()) keeper_.Watch(best[static_cast<std::size_t>(i)].file);
    });
  }
}

// Call it only after the panels are placed, since the button is looked up at once; if it is not
// found, the action is dropped.
void RecordsScreens::Connect(std::string_view field, std::function<void()> action) {
  platform::Button* button = ButtonNamed(field);
  if (!button) return;
  // The buttons may outlive these screens (a controller from a code module
  // takes over): a press then does nothing.
  button->AddListener([alive = std::weak_ptr<int>(alive_), action = std::move(action)] {
    // The actions capture this, so the check must come before the call.
    if (!alive.expired()) action();
  });
}

// Gives nullptr for an unknown field, a panel or child that is absent, or a child without a
// Button.
platform::Button* RecordsScreens::ButtonNamed(std::string_view field) const {
  for (const ButtonPlace& b : kButtons) {
    if (b.field != field) continue;
    const ObjectRef& root = b.screen == 0 ? home_ : b.screen == 1 ? play_ : b.screen == 2 ? over_ : stats_;
    SceneObject* o = ChildNamed(root, b.path);
    return o ? o->GetComponent<platform::Button>() : nullptr;
  }
  return nullptr;
}

bool RecordsScreens::StatsOpen() const { return Tarvix::IsOpen(stats_); }

// Filled before it is shown, so the page does not appear with the figures of its last opening.
void RecordsScreens::OpenStats() {
  FillStats();
  Show(stats_.Get(), true);
}

void RecordsScreens::CloseStats() { Show(stats_.Get(), false); }

void RecordsScreens::Update(Tarvix& game) {
  const bool board = game.bindings.gameSlots.size() >= static_cast<std::size_t>(kBoardSize);
  // The hint button needs a built board with no home, game over, pause or statistics screen open
  // over it.
  const bool playing = board && !Tarvix::IsOpen(game.bindings.homeScreen) && !Tarvix::IsOpen(game.gameOverPanel) &&
                       !Tarvix::IsOpen(game.PauseScreen()) && !StatsOpen();
  Show(ChildNamed(play_, "HintButton"), playing);

  const std::optional<int> today = keeper_.Figures().DailyBest(FormatDate(keeper_.Today()));
  const std::string todayText = today ? "Today's daily best: " + std::to_string(*today) : "Today's daily game is waiting";
  // The label is written only when the wording changes, though the text is put together every
  // frame.
  if (todayText != shownTodayBest_) {
    SetText(ChildNamed(home_, "TodayBest"), todayText);
    shownTodayBest_ = todayText;
  }

  const std::string hints = "Hints used: " + std::to_string(keeper_.HintsUsed());
  if (hints != shownHints_) {
    SetText(ChildNamed(over_, "HintsUsed"), hints);
    shownHints_ = hints;
  }
  // StartGame sets the count back to zero, which hides this line again for a game without hints.
  Show(ChildNamed(over_, "HintsUsed"), keeper_.HintsUsed() > 0);
  // A game over whose replay could not be saved empties LastReplay, so the button hides and does
  // not offer an older game.
  Show(ChildNamed(over_, "WatchReplayButton"), keeper_.LastReplay().has_value());
}

void RecordsScreens::FillStats() {
  const Statistics& stats = keeper_.Figures();
  const bool empty = stats.gamesPlayed == 0;
  // A first-time player is greeted, not shown a page of zeros.
  for (const char* part : {"EmptyTitle", "EmptyText"}) Show(ChildNamed(stats_, part), empty);
  for (const char* part : {"Figures", "MoreFigures", "DailyFigures", "ChartTitle", "Chart", "ChartLabels", "PlotTitle",
                           "Plot"}) {
    Show(ChildNamed(stats_, part), !empty);
  }
  // The best games are handled before the early return below, so their buttons are shown or hidden
  // even when no game has been counted.
  const std::vector<StoredReplay> best = keeper_.BestGames();
  Show(ChildNamed(stats_, "BestTitle"), !best.empty());
  for (int i = 0; i < kBestShown; ++i) {
    SceneObject* button = ChildNamed(stats_, "BestGameButton" + std::to_string(i));
    const bool shown = static_cast<std::size_t>(i) < best.size();
    Show(button, shown);
    if (shown) SetCaption(button, "Watch the " + std::to_string(best[static_cast<std::size_t>(i)].score) + " game");
  }
  if (empty) return;
  // Rounds to the nearest whole score, halves away from zero: 12.5 shows as 13.
  const long long mean = std::llround(stats.MeanScore());
  SetText(ChildNamed(stats_, "Figures"), "Games " + std::to_string(stats.gamesPlayed) + "   Best " +
                                             std::to_string(stats.bestScore) + "   Mean " + std::to_string(mean));
  SetText(ChildNamed(stats_, "MoreFigures"), "Lines cleared " + std::to_string(stats.linesCleared) +
                                                 "   Longest game " + Duration(stats.longestGameSeconds));
  // The daily games: on how many days, and the best day.
  std::string daily = "No daily game yet";
  if (!stats.dailyBest.empty()) {
    // Compares the scores, not the dates; among equal scores the first in the container's order is
    // named.
    const auto top = std::max_element(stats.dailyBest.begin(), stats.dailyBest.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    daily = "Daily games on " + std::to_string(stats.dailyBest.size()) + (stats.dailyBest.size() == 1 ? " day" : " days") +
            ", best " + std::to_string(top->second) + " on " + top->first;
  }
  SetText(ChildNamed(stats_, "DailyFigures"), daily);
  DrawChart(stats);
  DrawPlot(stats);
}

void RecordsScreens::DrawChart(const Statistics& stats) {
  SceneObject* area = ChildNamed(stats_, "Chart");
  if (!area) return;
  platform::Scene& scene = area->GetScene();
  SceneObject* bars = FreshLayer(scene, area);
  SceneObject* labels = FreshLayer(scene, ChildNamed(stats_, "ChartLabels"));
  const int most = std::max(1, *std::max_element(stats.histogram.begin(), stats.histogram.end()));
  const float slot = kChartWidth / static_cast<float>(stats.histogram.size());
  // The base is at -148 and the tallest bar is 256 high, so it ends at 108. Its count, centred 22
  // above at 130, still fits under the area's top edge at 160.
  const float base = -kChartHeight / 2.0f + 12.0f;
  const float tallest = kChartHeight - 64.0f;  // room for the count over the tallest bar
  for (std::size_t i = 0; i < stats.histogram.size(); ++i) {
    const float x = -kChartWidth / 2.0f + slot * (static_cast<float>(i) + 0.5f);
    // Drawn before empty bins are skipped, so each bin keeps its label on the axis.
    if (labels) Caption(scene, labels, {x, 0.0f}, ShortNumber(kHistogramFrom[i]), 24.0f);
    const int count = stats.histogram[i];
    if (count == 0) continue;
    // Scaled to the fullest bin, but never under 8 units: 1 game against 100 would be 2.56 high
    // and hard to see.
    const float h = std::max(8.0f, tallest * static_cast<float>(count) / static_cast<float>(most));
    // The bars wear the blocks' own colours, in turn.
    const platform::Sprite* look = colours_.empty() ? nullptr : colours_[i % colours_.size()];
    Box(scene, bars, {x, base + h / 2.0f}, {slot * 0.72f, h}, look, 0xffffffffu);
    Caption(scene, bars, {x, base + h + 22.0f}, std::to_string(count), 26.0f);
  }
}

void RecordsScreens::DrawPlot(const Statistics& stats) {
  SceneObject* area = ChildNamed(stats_, "Plot");
  if (!area) return;
  platform::Scene& scene = area->GetScene();
  // The old drawing is replaced before the check for no scores, so an empty list leaves an empty
  // plot.
  SceneObject* layer = FreshLayer(scene, area);
  const std::vector<int> scores(stats.recentScores.begin(), stats.recentScores.end());
  if (scores.empty()) return;
  // At least 1, so that scores of all zeros do not divide by zero.
  const int high = std::max(1, *std::max_element(scores.begin(), scores.end()));
  // The spacing comes from kRecentScores, not from the number of scores, so a few games fill the
  // plot from the left and are not stretched across it.
  const float step = kPlotWidth / static_cast<float>(kRecentScores);
  auto point = [&](std::size_t i) {
    const float x = -kPlotWidth / 2.0f + step * (static_cast<float>(i) + 0.5f);
    // Keeps 20 units free at top and bottom. With a high of 200, a score of 100 lands at 0 and 200
    // at 100; a negative score is drawn on the zero line at -100.
    const float y = -kPlotHeight / 2.0f + 20.0f + (kPlotHeight - 40.0f) * std::max(0, scores[i]) / float(high);
    return platform::Vec2{x, y};
  };
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const platform::Vec2 p = point(i);
    Box(scene, layer, p, {14.0f, 14.0f}, nullptr, kPlotColour);
    if (i == 0) continue;
    // The line from the last game's point: small dots close enough to read as one.
    const platform::Vec2 q = point(i - 1);
    const float length = std::hypot(p.x - q.x, p.y - q.y);
    // One step for each full 6 units: a length of 60 gives 10 steps and so 9 small dots, as both
    // ends already have their large ones. Under 12 units none are drawn.
    const int dots = std::max(1, static_cast<int>(length / 6.0f));
    for (int k = 1; k < dots; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(dots);
      Box(scene, layer, {q.x + (p.x - q.x) * t, q.y + (p.y - q.y) * t}, {5.0f, 5.0f}, nullptr, kPlotColour);
    }
  }
}

}  // namespace tarvix::record
