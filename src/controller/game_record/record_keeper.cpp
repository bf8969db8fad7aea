#include "controller/game_record/record_keeper.h"

#include <algorithm>
#include <cmath>

#include "board/block_parent.h"
#include "board/board_rules.h"
#include "board/slot.h"
#include "controller/game_record/records_screens.h"
#include "controller/saved_game.h"
#include "controller/tarvix.h"
#include "platform/engine.h"

namespace tarvix::record {
namespace {

namespace fs = std::filesystem;

// Over the board's cells, under a held block and the final board's picture.
constexpr int kGhostSortingOrder = 9;
constexpr std::uint32_t kGhostTint = 0xffffff73u;

bool BoardBuilt(const Tarvix& game) {
  return game.bindings.gameSlots.size() >= static_cast<std::size_t>(kBoardSize) && game.session.currentBlockList.has_value();
}

const BlockParent* HandBlock(const Tarvix& game, int slot) {
  if (!game.session.currentBlockList || slot < 0 || static_cast<std::size_t>(slot) >= game.session.currentBlockList->size()) {
    return nullptr;
  }
  const platform::SceneObject* dealt = (*game.session.currentBlockList)[static_cast<std::size_t>(slot)].Get();
  return dealt ? dealt->GetComponentInChildren<BlockParent>(true) : nullptr;
}

std::vector<Cell> OffsetsOf(const BlockParent& block) {
  std::vector<Cell> offsets;
  for (const platform::Vec3& d : block.UnitOffsets()) {
    offsets.push_back({platform::RoundHalfEven(d.x), platform::RoundHalfEven(d.y)});
  }
  return offsets;
}

}  // namespace

// A routine on the game, so that a window with nothing else to do still wakes
// when the hint's time is up.
platform::Routine RecordKeeper::HintTimeout(RecordKeeper* keeper, int run) {
  co_await platform::WaitSeconds{kHintSeconds};
  if (keeper->hintRun_ == run) keeper->ClearHint();
}

RecordKeeper::RecordKeeper(platform::Engine& engine, RecordSettings settings)
    : engine_(engine),
      settings_(std::move(settings)),
      stats_(fs::path(engine.DataFolder()) / ("Tarvix" + std::string(kStatisticsFileSuffix))),
      replays_(fs::path(engine.DataFolder()) / "replays") {
  stats_.Load();
  for (const std::string& problem : stats_.Problems()) engine_.GetLog().Error(problem);
}

RecordKeeper::~RecordKeeper() = default;

CalendarDate RecordKeeper::Today() const { return settings_.date.value_or(TodayUtc()); }

std::uint64_t RecordKeeper::Frame() const {
  // A replay counts 1/60 s frames of the real clock: on the virtual clock that
  // is the frame count itself; in a window whose frames come unevenly, each
  // event keeps the moment it came, which is what a playback on 1/60 s frames
  // needs to give it to the game at the same game time.
  const platform::Time& time = engine_.GetTime();
  const double now = time.inFrame ? time.realtimeSinceStartup : engine_.GetBackend().Now();
  return static_cast<std::uint64_t>(std::llround(std::max(0.0, now) * 60.0));
}

std::uint64_t RecordKeeper::RecordFrame() const {
  const std::uint64_t frame = Frame();
  const std::uint64_t since = frame > recordFrom_ ? frame - recordFrom_ : 0;
  return recorder_ ? std::max(since, recorder_->LastFrame()) : since;
}

void RecordKeeper::Attach(Tarvix& game) {
  game_ = &game;
  hooked_.clear();
  playing_ = false;
  recorder_.reset();
  screens_ = std::make_unique<RecordsScreens>(game, *this);
}

void RecordKeeper::HookButtons(Tarvix& game) {
  // Every press of a named button is part of the game's replay; the ad's close
  // button comes and goes, so the buttons are looked at every frame.
  auto hook = [this](platform::Button* button, std::string_view field) {
    if (!button) return;
    for (const auto& ref : hooked_) {
      if (ref.Get() == button) return;
    }
    hooked_.emplace_back(button);
    button->AddListener([this, name = std::string(field)] {
      if (recorder_) recorder_->Click(RecordFrame(), name);
    });
  };
  for (std::string_view field : Tarvix::ButtonFieldNames()) hook(game.ButtonField(field), field);
  for (std::string_view field : RecordsScreens::ButtonNames()) hook(screens_->ButtonNamed(field), field);
  std::erase_if(hooked_, [](const platform::Ref<platform::Button>& ref) { return ref.IsNone(); });
}

platform::Button* RecordKeeper::ButtonNamed(std::string_view field) const {
  return screens_ ? screens_->ButtonNamed(field) : nullptr;
}

void RecordKeeper::BeforeFrame(Tarvix* game) {
  // The screens are joined once the game has bound its own and built its board.
  if (!game || !BoardBuilt(*game)) return;
  if (game_.Get() != game) Attach(*game);
  HookButtons(*game);
  // A drop scores n x n x points for n lines: the lines come back from the gain.
  if (playing_ && game->session.score > lastScore_ && game->points > 0) {
    const double n = std::sqrt(static_cast<double>(game->session.score - lastScore_) / game->points);
    lines_ += static_cast<int>(std::lround(n));
  }
  if (playing_) lastScore_ = game->session.score;
  const bool over = Tarvix::IsOpen(game->gameOverPanel);
  const bool playing = BoardBuilt(*game) && !over && !Tarvix::IsOpen(game->bindings.homeScreen);
  if (playing_ && !playing) {
    ClearHint();
    EndGame(over);
  }
  if (!playing_ && playing) StartGame(*game);
  playing_ = playing;
  if (playing) {
    lastOccupied_ = game->session.boardState.Occupied();
    seconds_ += engine_.GetTime().deltaTime;
  }
  if (hint_) {
    const BlockParent* block = HandBlock(*game, hint_->slot);
    if (!playing || !block || block->placed) ClearHint();
  }
  // The daily game keeps the player's saved game out of its way, and so does a
  // game restarted from its panel; back at the home screen the saved game is
  // offered again as at a start.
  if (savedGameHeld_ && Tarvix::IsOpen(game->bindings.homeScreen)) {
    game->savedGame.enabled = savedGameWas_;
    savedGameHeld_ = false;
    game->savedGame.OnHome(*game);
  }
  screens_->Update(*game);
}

void RecordKeeper::StartGame(Tarvix& game) {
  lines_ = 0;
  seconds_ = 0.0;
  hintsUsed_ = 0;
  lastScore_ = game.session.score;
  ClearHint();
  daily_ = dailyStarting_;
  dailyStarting_ = false;
  if (!settings_.keep) return;
  ReplayHeader header;
  header.gameVersion = settings_.gameVersion;
  header.edition = game.isGooglePlayStoreVersion ? 0 : 1;
  header.seed = engine_.GetRandom().State();
  header.gameValues = "{\"ScoreValues\":" + std::to_string(game.points) + "}";
  if (std::optional<SavedGameData> start = SavedGameKeeper::Capture(game)) header.startPosition = WriteSavedGame(*start);
  recorder_ = std::make_unique<ReplayRecorder>(header);
  recordFrom_ = Frame();
}

void RecordKeeper::EndGame(bool over) {
  bool best = false;
  if (over && settings_.keep) {
    GameFigures figures;
    figures.score = lastScore_;
    figures.lines = lines_;
    figures.seconds = static_cast<int>(seconds_);
    figures.hintsUsed = hintsUsed_;
    if (daily_) figures.dailyDate = FormatDate(Today());
    const std::size_t known = stats_.Problems().size();
    best = stats_.Record(figures);
    for (std::size_t i = known; i < stats_.Problems().size(); ++i) engine_.GetLog().Error(stats_.Problems()[i]);
  }
  if (recorder_) {
    ReplayOutcome outcome;
    outcome.endFrame = RecordFrame();
    outcome.score = lastScore_;
    outcome.occupied = lastOccupied_;
    outcome.gameOver = over;
    std::string error;
    std::optional<StoredReplay> stored = replays_.Save(recorder_->Finish(outcome), lastScore_, best, error);
    if (!stored) engine_.GetLog().Error("the game's replay cannot be kept: " + error);
    if (over) lastReplay_ = std::move(stored);
    recorder_.reset();
  }
}

void RecordKeeper::Finish() {
  if (!playing_ || !recorder_) return;
  // The score and the board as the last frame left them.
  if (Tarvix* game = game_.Get()) {
    lastScore_ = game->session.score;
    lastOccupied_ = game->session.boardState.Occupied();
  }
  EndGame(false);
}

platform::Vec2 RecordKeeper::WorldInput(ReplayEventKind kind, platform::Vec2 world) {
  if (!recorder_) return world;
  const std::uint64_t frame = RecordFrame();
  switch (kind) {
    case ReplayEventKind::PointerDown: return recorder_->PointerDown(frame, world);
    case ReplayEventKind::PointerMove: return recorder_->PointerMove(frame, world);
    case ReplayEventKind::PointerUp: return recorder_->PointerUp(frame, world);
    case ReplayEventKind::Back: recorder_->Back(frame); break;
    case ReplayEventKind::Pause: recorder_->Pause(frame); break;
    case ReplayEventKind::Resume: recorder_->Resume(frame); break;
    case ReplayEventKind::Click: break;
  }
  return world;
}

void RecordKeeper::StartDaily(Tarvix& game) {
  if (!Tarvix::IsOpen(game.bindings.homeScreen) || !BoardBuilt(game)) return;
  // The hand waiting at the home screen goes: the day's first hand comes from the day's seed.
  platform::Scene& scene = engine_.GetScene();
  for (const auto& block : game.allBlocks) scene.Destroy(block.Get());
  game.allBlocks.clear();
  for (const SlotRef& slot : game.bindings.allSlot) {
    if (tarvix::Slot* s = slot.Get()) s->empty = true;
  }
  // A saved game waits for Continue: the daily game is never written over it.
  if (!savedGameHeld_) {
    savedGameWas_ = game.savedGame.enabled;
    savedGameHeld_ = true;
  }
  game.savedGame.enabled = false;
  engine_.GetRandom().Seed(DailySeed(Today()));
  game.Restart();
  if (platform::SceneObject* home = game.bindings.homeScreen.Get()) home->SetActive(false);
  for (const auto& ref : game.sounds.sources) {
    if (auto* source = ref.Get()) source->Stop();
  }
  dailyStarting_ = true;
  engine_.GetLog().Info("daily game of " + FormatDate(Today()));
}

void RecordKeeper::ShowHint(Tarvix& game) {
  if (!playing_ || !BoardBuilt(game)) return;
  std::vector<std::optional<Shape>> hand;
  for (int slot = 0; slot < static_cast<int>(game.session.currentBlockList->size()); ++slot) {
    const BlockParent* block = HandBlock(game, slot);
    if (block && !block->placed) {
      hand.emplace_back(Shape(OffsetsOf(*block)));
    } else {
      hand.emplace_back(std::nullopt);
    }
  }
  const std::optional<Hint> hint = ChooseHint(game.session.boardState, hand);
  if (!hint) return;
  ClearHint();
  ++hintsUsed_;
  hint_ = hint;
  game.StartRoutine(HintTimeout(this, hintRun_));
  // The ghost: the block's units where it would land, in its colour, seen through.
  const BlockParent* block = HandBlock(game, hint->slot);
  platform::SceneObject* ghost = engine_.GetScene().CreateObject("HintGhost", game.bindings.grid.Get());
  hintGhost_ = ghost;
  const auto* look = block->Object().GetComponentInChildren<platform::SpriteRenderer>(true);
  for (const Cell& offset : OffsetsOf(*block)) {
    platform::SceneObject* cell = engine_.GetScene().CreateObject("Cell", ghost);
    cell->SetWorldPosition({static_cast<float>(hint->cell.x + offset.x), static_cast<float>(hint->cell.y + offset.y), 0});
    auto* renderer = cell->AddComponent<platform::SpriteRenderer>();
    renderer->sprite = look ? look->sprite : nullptr;
    renderer->colour = kGhostTint;
    renderer->sortingOrder = kGhostSortingOrder;
  }
}

void RecordKeeper::ClearHint() {
  ++hintRun_;
  hint_.reset();
  if (platform::SceneObject* ghost = hintGhost_.Get()) {
    ghost->SetActive(false);
    engine_.GetScene().Destroy(ghost);
  }
  hintGhost_ = nullptr;
}

void RecordKeeper::Watch(const fs::path& file) {
  watched_ = file;
  engine_.GetLog().Info("replay to watch: " + file.string());
  if (settings_.watch) settings_.watch(file);
}

}  // namespace tarvix::record
