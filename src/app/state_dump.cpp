/*
 * Collects the running game's state into one JSON object and returns it as text. DumpState writes
 * the clock, then the board, hand, screens, labels and sounds if the host has a view, and last the
 * game count, records, services, log and delivery sections. The helpers either return one JSON
 * value for their caller to store or, like DumpRecords, add their own keys to the object passed
 * in. The services and delivery functions receive that same object, so all sections share one set
 * of top-level keys.
 */
#include "app/state_dump.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/grid_column.h"
#include "controller/game_control.h"
#include "controller/game_record/record_keeper.h"
#include "controller/game_view.h"
#include "delivery/delivery_dump.h"
#include "delivery/game_downloader.h"
#include "delivery/korvel_dump.h"
#include "services/services.h"

namespace tarvix::app {
namespace {

using nlohmann::json;

// Rounded to `step` (a power of ten), so that figures print short.
double Rounded(double v, double step) {
  // 1.0 / step need not come out exactly whole, so the scale is rounded first. Dividing by a whole
  // scale gives the double nearest the short decimal: 0.123456 at step 1e-4 becomes 1235 / 10000 =
  // 0.1235.
  const double scale = std::round(1.0 / step);
  return std::round(v * scale) / scale;
}

// Whole numbers print as integers.
json Number(double v) {
  const double r = std::round(v);
  // A value less than a thousandth from a whole number becomes that number: 2.9996 prints as 3,
  // while 2.4996 goes on to Rounded and prints as 2.5.
  if (std::abs(v - r) < 1e-3) return static_cast<long long>(r);
  return Rounded(v, 1e-3);
}

// One element of the "hand" array. An object that no longer exists gives null instead of being
// left out, so the later blocks keep their index.
json HandEntry(const GameView& t, const platform::ObjectRef& dealtRef) {
  const platform::SceneObject* dealt = dealtRef.Get();
  if (!dealt) return nullptr;
  json entry;
  // Stays -1 when no variant has the dealt object's name. The loop runs to the end, so of several
  // equal names the last index counts.
  int variant = -1;
  for (std::size_t i = 0; i < t.BlockVariants().size(); ++i) {
    if (const auto* v = t.BlockVariants()[i].Get(); v && v->Name() == dealt->Name()) variant = static_cast<int>(i);
  }
  int colour = -1;
  if (const auto* renderer = dealt->GetComponentInChildren<platform::SpriteRenderer>(true)) {
    for (std::size_t i = 0; i < t.ColourSprites().size(); ++i) {
      // Sprites are compared by identity, and the index starts at 0, as the digits in
      // "boardColours" do.
      if (t.ColourSprites()[i] == renderer->sprite) colour = static_cast<int>(i);
    }
  }
  entry["variant"] = variant;
  entry["colour"] = colour;
  const auto* block = dealt->GetComponentInChildren<BlockParent>(true);
  // The && makes these flags plain booleans: without a block component they print as false, not
  // null, and "units" below stays an empty array.
  entry["placed"] = block && block->placed;
  entry["draggable"] = block && block->draggable;
  json units = json::array();
  if (block) {
    for (const platform::Vec3& d : block->UnitOffsets()) units.push_back({Number(d.x), Number(d.y)});
  }
  entry["units"] = units;
  entry["holderScale"] = Rounded(dealt->LocalScale().x, 1e-4);
  // Whether the block, from the hand, lands anywhere on the board as it is now.
  entry["fitsSomewhere"] = block && !block->placed && block->FitsSomewhere(t.Session().boardState);
  entry["dimmed"] = block && block->Dimmed();
  // The world position of the block's hand slot.
  const platform::SceneObject* slot = dealt->Parent();
  // A block without a parent reports the default Vec3 here, so "slot" is a pair of numbers in
  // either case.
  const platform::Vec3 at = slot ? slot->WorldPosition() : platform::Vec3{};
  entry["slot"] = {Number(at.x), Number(at.y)};
  return entry;
}

// What the held block would do if dropped now; null while no block is dragged.
json PreviewOf(const GameView& t) {
  const auto& hand = t.Session().currentBlockList;
  // No hand has been dealt yet.
  if (!hand) return nullptr;
  for (const auto& dealtRef : *hand) {
    const platform::SceneObject* dealt = dealtRef.Get();
    const auto* block = dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
    // The first block that holds a preview decides the result, and the rest of the hand is not
    // looked at.
    if (!block || !block->preview) continue;
    const BlockParent::Preview& p = *block->preview;
    json ghost = nullptr;
    if (const platform::SceneObject* g = block->ShownGhost()) {
      ghost = {Number(g->WorldPosition().x), Number(g->WorldPosition().y)};
    }
    // A braced list becomes a JSON object only if each element is a pair that starts with a
    // string. The outer list therefore turns into an object, while "cell" and the ghost's position
    // become arrays of two numbers.
    return {{"fits", p.fits}, {"cell", {p.cell.x, p.cell.y}}, {"rows", p.rows}, {"cols", p.cols}, {"ghost", ghost}};
  }
  return nullptr;
}

// Counts through the engine, not the view, so DumpState can call it even when there is no game
// view.
void DumpGameCount(json& state, platform::Engine& engine) {
  const RunningGames running = CountRunningGames(engine);
  state["gameControllers"] = running.controllers;
  state["gameRoots"] = running.roots;
}

// The records of the games played: statistics, the hint on the board, the daily game, the replays.
void DumpRecords(json& state, const record::RecordKeeper& records) {
  // The record dumps are JSON text. Parsing nests them as objects instead of one escaped string;
  // parse throws on malformed text, so each must be a complete JSON document.
  state["stats"] = json::parse(record::StatisticsDump(records.Figures()));
  state["hint"] = records.ShownHint() ? json::parse(record::HintDump(*records.ShownHint())) : json(nullptr);
  state["hintsUsed"] = records.HintsUsed();
  const std::string today = record::FormatDate(records.Today());
  // No result for today prints as null, which keeps it distinct from a best score of 0.
  const std::optional<int> best = records.Figures().DailyBest(today);
  state["daily"] = {{"date", today}, {"best", best ? json(*best) : json(nullptr)}, {"playing", records.PlayingDaily()}};
  json replays = json::array();
  // The best games are listed by file name alone, while "last" and "watch" print the path as it is
  // stored.
  for (const record::StoredReplay& r : records.BestGames()) replays.push_back(r.file.filename().string());
  const auto& last = records.LastReplay();
  const auto& watched = records.Watched();
  state["replays"] = {{"recording", records.Recording()},
                      {"last", last ? json(last->file.string()) : json(nullptr)},
                      {"best", replays},
                      {"watch", watched ? json(watched->string()) : json(nullptr)}};
}

}  // namespace

std::string DumpState(GameHost& host) {
  platform::Engine& engine = host.GetEngine();
  const platform::Time& time = engine.GetTime();
  // The default json object sorts its keys, so the order of the assignments below does not show in
  // the text.
  json state;
  state["time"] = Rounded(time.realtimeSinceStartup, 1e-4);
  state["frame"] = time.frameCount;
  state["timeScale"] = time.timeScale;

  const GameView view = host.View();
  // Without a view the keys set in this block are absent, not null, so a reader has to test for
  // them.
  if (view) {
    const GameSession& session = view.Session();
    const Bindings& bound = view.Bound();
    json board = json::array();
    // The highest y comes first: cell (0, 0) is the first character of the last string.
    for (int y = kBoardSize - 1; y >= 0; --y) {
      std::string row;
      for (int x = 0; x < kBoardSize; ++x) {
        const bool built = SlotAt(bound.gameSlots, x, y) != nullptr;
        // An occupied cell without a slot object still prints as '.', whereas "boardColours" asks
        // the board data alone.
        row += built && !session.boardState.IsFree(x, y) ? '#' : '.';
      }
      board.push_back(row);
    }
    state["board"] = board;
    // The same rows with each occupied cell's block colour: its index among the game's colours, '?' for none.
    json colours = json::array();
    for (int y = kBoardSize - 1; y >= 0; --y) {
      std::string row;
      for (int x = 0; x < kBoardSize; ++x) {
        const int c = session.boardState.IsFree(x, y) ? -1 : session.boardState.ColourAt(x, y);
        // Board colours count from 1, with 0 for none, so 1 prints as '0' and 9 as '8'. Larger
        // values would need a second character and break the one-per-cell rows, so they print as
        // '?'.
        row += c < 0 ? '.' : c == 0 || c > 9 ? '?' : static_cast<char>('0' + c - 1);
      }
      colours.push_back(row);
    }
    state["boardColours"] = colours;
    state["score"] = session.score;
    state["points"] = view.Points();
    state["blocksCount"] = session.blocksCount;
    state["blocksSpawned"] = session.blocksSpawned;
    json hand = json::array();
    if (session.currentBlockList) {
      for (const auto& dealt : *session.currentBlockList) hand.push_back(HandEntry(view, dealt));
    }
    state["hand"] = hand;
    state["screens"] = {{"home", GameView::IsOpen(bound.homeScreen)},
                        {"tutorial", GameView::IsOpen(bound.tutorialWindow)},
                        {"pause", GameView::IsOpen(view.PauseScreen())},
                        {"gameOver", GameView::IsOpen(view.GameOverPanel())}};
    state["pauseButton"] = bound.pauseButton.Get() && bound.pauseButton->Object().ActiveInHierarchy();
    state["numOfDeaths"] = session.numOfDeaths;
    state["numberOfBlocksPlaced"] = session.numberOfBlocksPlaced;
    json markers = json::array();
    for (int x = 0; x < static_cast<int>(bound.gameSlots.size()); ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        const Slot* s = SlotAt(bound.gameSlots, x, y);
        const platform::SceneObject* marker = s ? s->MarkerObject.Get() : nullptr;
        // Pairs are [x, y], ordered by column and then upwards; "glow" below uses the same order.
        if (marker && marker->ActiveSelf()) markers.push_back({x, y});
      }
    }
    state["markers"] = markers;
    state["preview"] = PreviewOf(view);
    json glow = json::array();
    for (int x = 0; x < static_cast<int>(bound.gameSlots.size()); ++x) {
      for (int y = 0; y < kBoardSize; ++y) {
        if (const Slot* s = SlotAt(bound.gameSlots, x, y); s && ShowsLineGlow(*s)) glow.push_back({x, y});
      }
    }
    state["glow"] = glow;
    // The rising "+N" of a scoring drop while it shows, and the texts the game-over panel shows.
    const platform::SceneObject* gain = view.GainLabel().Get();
    // The text is read only while the label is active, so a text left over from an earlier drop
    // gives null.
    const auto* gainText = gain && gain->ActiveInHierarchy() ? gain->GetComponent<platform::TextLabel>() : nullptr;
    state["gain"] = gainText ? json(gainText->text) : json(nullptr);
    json panelTexts = json::array();
    if (const platform::SceneObject* panel = view.GameOverPanel().Get(); panel && panel->ActiveInHierarchy()) {
      for (const auto* label : panel->GetComponentsInChildren<platform::TextLabel>()) panelTexts.push_back(label->text);
    }
    state["gameOverTexts"] = panelTexts;
    state["combo"] = GameView::IsOpen(bound.multiplierGameobject);
    const platform::TextLabel* digit = bound.TarvixCountDigit.Get();
    // Unlike "gain", this and "scoreText" report the text even if the label is hidden; an empty
    // string also covers a missing label.
    state["countDigit"] = digit ? digit->text : std::string();
    const platform::TextLabel* scoreLabel = bound.scoreText.Get();
    state["scoreText"] = scoreLabel ? scoreLabel->text : std::string();
    json sounds = json::array();
    for (const platform::SoundStart& s : engine.SoundHistory()) {
      const int source = view.Sounds().IndexOf(s.source.GetHandle());
      sounds.push_back({{"time", Rounded(s.time, 1e-4)}, {"clip", view.ClipRole(s.clip)}, {"source", source}});
    }
    state["sounds"] = sounds;
    // The engine keeps only the latest sound starts; this says how many came before them.
    state["soundsDropped"] = engine.SoundsDropped();
    const SavedGameSummary saved = view.SavedGame();
    // json() is null: whether a save exists and whether it has a score are reported separately.
    state["savedGame"] = {{"exists", saved.exists}, {"score", saved.score ? json(*saved.score) : json()}};
  }
  DumpGameCount(state, engine);
  if (const record::RecordKeeper* records = host.Records()) DumpRecords(state, *records);
  services::DumpServices(state, engine, host.Controller());
  json log = json::array();
  for (const platform::LogLine& line : engine.GetLog().History()) {
    log.push_back({{"time", Rounded(line.time, 1e-4)},
                   {"level", line.level == platform::LogLevel::Error ? "error" : "info"},
                   {"text", line.text}});
  }
  state["log"] = log;
  // The log keeps only its latest lines; this says how many came before them.
  state["logDropped"] = engine.GetLog().DroppedLines();
  delivery::DumpDelivery(state, engine);
  {
    // Either the downloader or its flow may be missing; DumpKorvel is still called then, with a
    // null status.
    const delivery::GameDownloader* loader = delivery::GameDownloader::instance.Get();
    const delivery::KorvelFlow* flow = loader ? loader->korvelFlow.get() : nullptr;
    delivery::DumpKorvel(state, flow ? &flow->Status() : nullptr);
  }
  // Log lines may carry text received from the network: invalid UTF-8 is replaced, not fatal.
  return state.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace tarvix::app
