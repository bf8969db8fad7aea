// The saved game: one small JSON document, {N}SavedGame.json in the game's data
// folder, replaced atomically after every drop has settled and on pause, and
// deleted when the game ends or the player starts a new one.
#include "controller/saved_game.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "board/block_parent.h"
#include "board/block_unit.h"
#include "board/board_rules.h"
#include "board/slot.h"
#include "controller/tarvix.h"
#include "platform/engine.h"
#include "platform/storage/atomic_file.h"

namespace tarvix {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kContinueCaption = "Continue";
constexpr const char* kConfirmCaption = "Sure? Tap again";
// Placed blocks are drawn at this order once they have settled on the board.
constexpr int kPlacedSortingOrder = 10;

// ---- The document ----

bool ReadInt(const json& object, const char* key, std::int64_t min, int& out, std::string& reason) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) {
    reason = std::string("\"") + key + "\" is not a whole number";
    return false;
  }
  const std::int64_t v = found->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                           found->get<std::uint64_t>(), INT64_MAX))
                                                     : found->get<std::int64_t>();
  if (v < min || v > INT32_MAX) {
    reason = std::string("\"") + key + "\" is out of range";
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool ReadText(const json& object, const char* key, std::string& out, std::string& reason) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    reason = std::string("\"") + key + "\" is not a text";
    return false;
  }
  out = found->get<std::string>();
  return true;
}

// ---- The scene ----

std::string SpriteName(const platform::SpriteRenderer* renderer) {
  return renderer && renderer->sprite ? renderer->sprite->name : std::string();
}

const platform::Sprite* ColourNamed(const Tarvix& game, std::string_view name) {
  for (const platform::Sprite* sprite : game.ColourSprites) {
    if (sprite && sprite->name == name) return sprite;
  }
  return nullptr;
}

platform::SceneObject* VariantNamed(const Tarvix& game, std::string_view name) {
  for (const auto& variant : game.BlockVariants) {
    if (platform::SceneObject* v = variant.Get(); v && v->Name() == name) return v;
  }
  return nullptr;
}

// ---- The board: the game's BoardState holds the cells and their colours, the
// slots show them and hold the units drawn there ----

// The slot that shows cell (x, y); the board must be built.
Slot& SlotOf(const Tarvix& game, int x, int y) {
  Slot* s = game.gameSlots[static_cast<std::size_t>(x)].slots[static_cast<std::size_t>(y)];
  return *s;
}

bool AnyFullLine(const Tarvix& game) { return FullLineCells(game.boardState) != 0; }

void FreeCell(Tarvix& game, int x, int y) {
  game.boardState.SetFree(x, y, true);
  SlotOf(game, x, y).blockUnit = nullptr;
}

void OccupyCell(Tarvix& game, int x, int y, BlockUnit* unit, const platform::Sprite* colour) {
  game.boardState.Occupy(x, y, game.ColourOf(colour));
  SlotOf(game, x, y).blockUnit = unit;
}

// Built, with every cell's slot there, and a hand dealt.
bool BoardReady(const Tarvix& game) {
  if (game.gameSlots.size() < static_cast<std::size_t>(kBoardSize) || !game.currentBlockList) return false;
  for (int x = 0; x < kBoardSize; ++x) {
    for (const Slot* s : game.gameSlots[static_cast<std::size_t>(x)].slots) {
      if (!s) return false;
    }
  }
  return true;
}

platform::TextLabel* LabelOf(const platform::Ref<platform::Button>& button) {
  platform::Button* b = button.Get();
  return b ? b->Object().GetComponentInChildren<platform::TextLabel>(true) : nullptr;
}

// A name for the set-aside copy that no earlier one has taken: ".bad-" and the UTC time.
fs::path SetAsideName(const fs::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = file.string() + ".bad-" + stamp;
  fs::path target = base;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) target = base + "-" + std::to_string(n);
  return target;
}

}  // namespace

std::string WriteSavedGame(const SavedGameData& data) {
  json cells = json::array();
  for (const SavedCell& c : data.cells) cells.push_back({{"x", c.x}, {"y", c.y}, {"colour", c.colour}});
  json hand = json::array();
  for (const SavedHandBlock& b : data.hand) {
    hand.push_back({{"variant", b.variant}, {"colour", b.colour}, {"placed", b.placed}});
  }
  const json doc = {{"version", kSavedGameVersion},   {"cells", cells},
                    {"hand", hand},                    {"score", data.score},
                    {"numberOfBlocksPlaced", data.numberOfBlocksPlaced}, {"playedSeconds", data.playedSeconds}};
  // Names come from the content; a name that is not UTF-8 is written replaced and
  // then fails to match on reading, which sets the file aside instead of crashing.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<SavedGameData> ReadSavedGame(std::string_view text, std::string& reason) {
  const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    reason = "not JSON";
    return std::nullopt;
  }
  if (!doc.is_object()) {
    reason = "not a JSON object";
    return std::nullopt;
  }
  int version = 0;
  if (!ReadInt(doc, "version", INT32_MIN, version, reason)) return std::nullopt;
  if (version != kSavedGameVersion) {
    reason = "version " + std::to_string(version) + ", expected " + std::to_string(kSavedGameVersion);
    return std::nullopt;
  }
  SavedGameData data;
  if (!ReadInt(doc, "score", INT32_MIN, data.score, reason) ||
      !ReadInt(doc, "numberOfBlocksPlaced", 0, data.numberOfBlocksPlaced, reason) ||
      !ReadInt(doc, "playedSeconds", 0, data.playedSeconds, reason)) {
    return std::nullopt;
  }

  const auto cells = doc.find("cells");
  if (cells == doc.end() || !cells->is_array()) {
    reason = "\"cells\" is not a list";
    return std::nullopt;
  }
  std::array<std::array<bool, kBoardSize>, kBoardSize> taken{};
  for (const json& c : *cells) {
    SavedCell cell;
    if (!c.is_object()) {
      reason = "a cell is not an object";
      return std::nullopt;
    }
    if (!ReadInt(c, "x", INT32_MIN, cell.x, reason) || !ReadInt(c, "y", INT32_MIN, cell.y, reason) ||
        !ReadText(c, "colour", cell.colour, reason)) {
      return std::nullopt;
    }
    if (!IsOnBoard(cell.x, cell.y)) {
      reason = "cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ") is off the board";
      return std::nullopt;
    }
    if (taken[cell.x][cell.y]) {
      reason = "cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ") is listed twice";
      return std::nullopt;
    }
    taken[cell.x][cell.y] = true;
    data.cells.push_back(std::move(cell));
  }

  const auto hand = doc.find("hand");
  if (hand == doc.end() || !hand->is_array() || hand->size() != 3) {
    reason = "\"hand\" is not a list of 3 blocks";
    return std::nullopt;
  }
  for (const json& b : *hand) {
    SavedHandBlock block;
    if (!b.is_object()) {
      reason = "a hand block is not an object";
      return std::nullopt;
    }
    if (!ReadText(b, "variant", block.variant, reason) || !ReadText(b, "colour", block.colour, reason)) {
      return std::nullopt;
    }
    const auto placed = b.find("placed");
    if (placed == b.end() || !placed->is_boolean()) {
      reason = "\"placed\" is not true or false";
      return std::nullopt;
    }
    block.placed = placed->get<bool>();
    data.hand.push_back(std::move(block));
  }
  // The landing of a hand's last block deals the next hand at once: no position has all three placed.
  if (std::all_of(data.hand.begin(), data.hand.end(), [](const SavedHandBlock& b) { return b.placed; })) {
    reason = "every block of the hand is placed";
    return std::nullopt;
  }
  return data;
}

// ---- Reading and changing the game ----

std::optional<SavedGameData> SavedGameKeeper::Capture(const Tarvix& game) {
  if (!BoardReady(game) || game.currentBlockList->size() != 3) return std::nullopt;
  SavedGameData data;
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      if (game.boardState.IsFree(x, y)) continue;
      const BlockUnit* unit = SlotOf(game, x, y).blockUnit.Get();
      data.cells.push_back({x, y, unit ? SpriteName(unit->Object().GetComponent<platform::SpriteRenderer>()) : ""});
    }
  }
  for (const auto& dealt : *game.currentBlockList) {
    const platform::SceneObject* o = dealt.Get();
    const BlockParent* block = o ? o->GetComponentInChildren<BlockParent>(true) : nullptr;
    if (!block) return std::nullopt;  // the hand is being replaced
    data.hand.push_back(
        {o->Name(), SpriteName(o->GetComponentInChildren<platform::SpriteRenderer>(true)), block->placed});
  }
  data.score = game.score;
  data.numberOfBlocksPlaced = game.numberOfBlocksPlaced;
  return data;
}

bool SavedGameKeeper::Settled(const Tarvix& game) {
  // A full line is cleared from the next step on; until its first cell is freed it still looks full.
  if (AnyFullLine(game)) return false;
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      if (game.boardState.IsFree(x, y)) continue;
      // A row being cleared lets go of a unit before it frees the cell.
      const BlockUnit* unit = SlotOf(game, x, y).blockUnit.Get();
      if (!unit || !(unit->Object().LocalScale() == platform::Vec3::One())) return false;
    }
  }
  // A unit shrinks for a while after its cell was freed; the drop has settled when every shrink is over.
  for (const auto& ref : game.allBlocks) {
    const platform::SceneObject* o = ref.Get();
    if (!o) continue;
    for (const BlockUnit* unit : o->GetComponentsInChildren<BlockUnit>(true)) {
      const platform::Vec3 scale = unit->Object().LocalScale();
      if (!(scale == platform::Vec3::One()) && !(scale == platform::Vec3{})) return false;
    }
  }
  return true;
}

std::optional<std::string> SavedGameKeeper::Unfit(const Tarvix& game, const SavedGameData& data) {
  if (game.blockSlots.size() < data.hand.size()) return "the game has fewer block slots than the saved hand";
  for (const SavedHandBlock& b : data.hand) {
    if (!VariantNamed(game, b.variant)) return "unknown block variant \"" + b.variant + "\"";
    if (!ColourNamed(game, b.colour)) return "unknown colour \"" + b.colour + "\"";
  }
  for (const SavedCell& c : data.cells) {
    if (!ColourNamed(game, c.colour)) return "unknown colour \"" + c.colour + "\"";
  }
  return std::nullopt;
}

void SavedGameKeeper::Restore(Tarvix& game, const SavedGameData& data) {
  platform::Engine& engine = game.GetEngine();
  platform::Scene& scene = engine.GetScene();
  // The position being left goes as at the end of a game; hidden at once so
  // that it is not drawn under the restored one in this frame.
  for (const auto& ref : game.allBlocks) {
    if (platform::SceneObject* o = ref.Get()) {
      o->SetActive(false);
      scene.Destroy(o);
    }
  }
  game.allBlocks.clear();
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      FreeCell(game, x, y);
      if (platform::SceneObject* marker = SlotOf(game, x, y).MarkerObject.Get()) marker->SetActive(false);
    }
  }

  // The board's cells: one unit each, which clears and goes with the blocks like any other.
  platform::SceneObject* cells = scene.CreateObject("SavedCells", game.grid.Get());
  game.allBlocks.emplace_back(cells);
  for (const SavedCell& c : data.cells) {
    platform::SceneObject* unit = scene.CreateObject("Unit", cells);
    unit->SetWorldPosition({static_cast<float>(c.x), static_cast<float>(c.y), 0.0f});
    auto* renderer = unit->AddComponent<platform::SpriteRenderer>();
    renderer->sprite = ColourNamed(game, c.colour);
    renderer->sortingOrder = kPlacedSortingOrder;
    OccupyCell(game, c.x, c.y, unit->AddComponent<BlockUnit>(), renderer->sprite);
  }

  // The hand, dealt as the spawner deals; a block that had landed lives on as
  // the board's cells and stays in its slot hidden, so the hand keeps its three places.
  game.currentBlockList = std::vector<platform::ObjectRef>{};
  BlockParent* searcher = nullptr;
  int waiting = 0;
  for (std::size_t k = 0; k < data.hand.size(); ++k) {
    const SavedHandBlock& b = data.hand[k];
    platform::SceneObject* dealt = scene.Instantiate(*VariantNamed(game, b.variant), game.blockSlots[k].Get());
    game.allBlocks.emplace_back(dealt);
    const platform::Sprite* colour = ColourNamed(game, b.colour);
    for (auto* renderer : dealt->GetComponentsInChildren<platform::SpriteRenderer>(true)) renderer->sprite = colour;
    game.currentBlockList->emplace_back(dealt);
    BlockParent* block = dealt->GetComponentInChildren<BlockParent>(true);
    if (b.placed) {
      if (block) block->placed = true;
      dealt->SetLocalScale(platform::Vec3::One());  // a landed block was lifted to full size
      dealt->SetActive(false);
    } else {
      ++waiting;
      if (!searcher) searcher = block;
    }
  }
  game.blocksCount = waiting;
  game.blocksSpawned = true;

  game.score = data.score;
  if (auto* label = game.scoreText.Get()) label->text = std::to_string(data.score);
  game.numberOfBlocksPlaced = data.numberOfBlocksPlaced;
  game.sessionStartTime = game.WholeSecondsSinceStart() - data.playedSeconds;
  // The program may have ended between a drop and its game-over search: the
  // search runs as after a drop, so a board with no room ends the game.
  if (searcher) searcher->StartRoutine(searcher->EmptySlotChecking());
  engine.GetLog().Info("saved game continued");
}

// ---- When to save, offer and delete ----

std::string SavedGameKeeper::FilePath(const Tarvix& game) const {
  return (fs::path(game.GetEngine().DataFolder()) / game.GameFolderName() / game.Named("SavedGame.json")).string();
}

void SavedGameKeeper::Bind(Tarvix& game) {
  platform::Log& log = game.GetEngine().GetLog();
  if (platform::TextLabel* label = LabelOf(game.playButton)) playCaption_ = label->text;
  newGameButton = nullptr;
  if (platform::SceneObject* home = game.homeScreen.Get()) {
    for (std::size_t i = 0; i < home->ChildCount(); ++i) {
      platform::SceneObject* child = home->Child(i);
      if (child->Name() == "NewGameButton") newGameButton = child->GetComponent<platform::Button>();
    }
  }
  platform::Button* button = newGameButton.Get();
  if (!button) {
    log.Error("the home screen has no NewGameButton: a saved game can be continued but not discarded there");
    return;
  }
  if (platform::TextLabel* label = LabelOf(newGameButton)) newGameCaption_ = label->text;
  button->Object().SetActive(false);
  const platform::Ref<Tarvix> self(&game);
  button->AddListener([self] {
    if (Tarvix* t = self.Get()) t->savedGame.NewGame(*t);
  });
}

void SavedGameKeeper::EveryFrame(Tarvix& game) {
  if (phase_ == Phase::Starting) {
    if (!BoardReady(game)) return;
    Decide(game);
    // Without a home screen to choose on, or after an early Play, the game goes on from where it was.
    if (playEarly_ || !Tarvix::IsOpen(game.homeScreen)) {
      playEarly_ = false;
      OnPlay(game);
    }
  }
  if (phase_ != Phase::Playing) return;
  // The panel shows from the frame of the game over on; nothing is saved while it does.
  if (Tarvix::IsOpen(game.gameOverPanel)) {
    OnGameOver(game);
    return;
  }
  SaveIfChanged(game);
}

void SavedGameKeeper::OnGameOver(Tarvix& game) {
  if (onDisk_) Delete(game);
  lastSaved_.reset();
}

void SavedGameKeeper::OnPause(Tarvix& game, bool paused) {
  if (!paused || phase_ != Phase::Playing || Tarvix::IsOpen(game.gameOverPanel)) return;
  SaveIfChanged(game);
}

void SavedGameKeeper::OnPlay(Tarvix& game) {
  // Play means something only from the home screen; a second press must not delete what the first restored.
  if (phase_ == Phase::Playing) return;
  if (phase_ == Phase::Starting) {
    if (!BoardReady(game)) {
      // Pressed while the first board is still being built: decided, and the
      // saved game continued rather than lost, as soon as the board is there.
      playEarly_ = true;
      return;
    }
    Decide(game);
  }
  if (pending_) {
    Restore(game, *pending_);
    onDisk_ = true;
  } else if (onDisk_) {
    Delete(game);  // a new game begins
  }
  pending_.reset();
  confirming_ = false;
  phase_ = Phase::Playing;
  lastSaved_ = Capture(game);
}

void SavedGameKeeper::OnRestart(Tarvix& game) {
  if (onDisk_) Delete(game);
  pending_.reset();
  phase_ = Phase::Playing;
  lastSaved_ = Capture(game);
}

void SavedGameKeeper::OnLeave(Tarvix& game) {
  if (phase_ != Phase::Playing || Tarvix::IsOpen(game.gameOverPanel)) return;
  // A drop still clearing is not written: the last settled position is what comes back.
  SaveIfChanged(game);
}

void SavedGameKeeper::OnHome(Tarvix& game) {
  if (!BoardReady(game)) return;
  // The board now holds the next game's empty start; the one left behind is
  // the saved game, read back as at a start so that Continue brings it back
  // and New game (or a game over) is what lets it go.
  Decide(game);
}

void SavedGameKeeper::Decide(Tarvix& game) {
  phase_ = Phase::Home;
  pending_ = Load(game);
  ShowChoice(game);
}

void SavedGameKeeper::ShowChoice(Tarvix& game) {
  confirming_ = false;
  if (platform::TextLabel* label = LabelOf(game.playButton)) label->text = pending_ ? kContinueCaption : playCaption_;
  if (platform::Button* button = newGameButton.Get()) button->Object().SetActive(pending_.has_value());
  if (platform::TextLabel* label = LabelOf(newGameButton)) label->text = newGameCaption_;
}

void SavedGameKeeper::NewGame(Tarvix& game) {
  // Discarding a game is not undone: the first press asks, the second one starts afresh.
  if (!confirming_) {
    confirming_ = true;
    if (platform::TextLabel* label = LabelOf(newGameButton)) label->text = kConfirmCaption;
    return;
  }
  Delete(game);
  pending_.reset();
  ShowChoice(game);
  game.OnPlayButtonClicked();
}

void SavedGameKeeper::SaveIfChanged(Tarvix& game) {
  if (!enabled) return;
  std::optional<SavedGameData> now = Capture(game);
  if (!now || (lastSaved_ && now->SamePosition(*lastSaved_)) || !Settled(game)) return;
  now->playedSeconds = std::max(0, game.WholeSecondsSinceStart() - game.sessionStartTime);
  platform::Log& log = game.GetEngine().GetLog();
  const fs::path file = FilePath(game);
  std::string error;
  if (!platform::EnsureFolder(file.parent_path())) {
    error = file.parent_path().string() + ": the folder cannot be created";
  } else if (platform::WriteFileAtomically(file, WriteSavedGame(*now), &error)) {
    onDisk_ = true;
    error.clear();
  }
  if (!error.empty()) log.Error("the game cannot be saved: " + error);
  // Not retried every frame: the next change of position tries again.
  lastSaved_ = std::move(now);
}

void SavedGameKeeper::Delete(Tarvix& game) {
  if (!enabled) return;
  std::error_code ec;
  fs::remove(FilePath(game), ec);
  if (ec) game.GetEngine().GetLog().Error("the saved game cannot be deleted: " + FilePath(game) + ": " + ec.message());
  onDisk_ = false;
}

std::optional<SavedGameData> SavedGameKeeper::Load(Tarvix& game) {
  if (!enabled) {
    onDisk_ = false;
    return std::nullopt;
  }
  const fs::path file = FilePath(game);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) {
    onDisk_ = false;
    return std::nullopt;
  }
  onDisk_ = true;
  std::string reason;
  std::optional<SavedGameData> data;
  if (std::optional<std::string> text = platform::ReadWholeFile(file)) {
    data = ReadSavedGame(*text, reason);
    if (data) {
      if (std::optional<std::string> unfit = Unfit(game, *data)) {
        reason = *unfit;
        data.reset();
      }
    }
  } else {
    reason = "it cannot be read";
  }
  if (data) return data;

  // Kept for a look, out of the way of the next save; the player starts afresh.
  platform::Log& log = game.GetEngine().GetLog();
  const fs::path aside = SetAsideName(file);
  fs::rename(file, aside, ec);
  if (ec) {
    log.Error("the saved game " + file.string() + " cannot be used (" + reason + ") nor set aside: " + ec.message());
  } else {
    onDisk_ = false;
    log.Error("the saved game cannot be used (" + reason + "); set aside as " + aside.filename().string());
  }
  return std::nullopt;
}

SavedGameSummary SavedGameKeeper::Summary(const Tarvix& game) const {
  SavedGameSummary summary;
  const fs::path file = FilePath(game);
  std::error_code ec;
  summary.exists = fs::exists(fs::symlink_status(file, ec));
  if (!summary.exists) return summary;
  std::string reason;
  if (std::optional<std::string> text = platform::ReadWholeFile(file)) {
    if (std::optional<SavedGameData> data = ReadSavedGame(*text, reason)) summary.score = data->score;
  }
  return summary;
}

}  // namespace tarvix
