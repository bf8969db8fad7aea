// The end of a game: the panel with the final score, the sound, the analytics
// events, an empty board, and the death counted for the rewarded video. The
// position that ended the game stays in sight, as a picture, under the panel.
#include <string>

#include "board/block_unit.h"
#include "board/grid_column.h"
#include "board/slot.h"
#include "controller/tarvix.h"
#include "platform/engine.h"
#include "platform/storage/preferences.h"

namespace tarvix {
namespace {

// Over the board's cells, under the hand and every screen.
constexpr int kFinalBoardSortingOrder = 10;
// The picture reads as the past game: darker than a live cell, and the panel's
// overlay dims it further.
constexpr std::uint32_t kFinalBoardTint = 0x9a9a9affu;

}  // namespace

void Tarvix::GameOver() {
  if (auto* label = finalScoreText.Get()) label->text = std::to_string(score);
  sessionEndTime = WholeSecondsSinceStart();
  // Reads the counter and the times, so it comes before the counter is reset.
  SendGameoverAnalyticsEvents();
  numberOfBlocksPlaced = 0;
  const bool newBest = score > BestScore();
  RecordBestScore();
  // A beaten best says so once; otherwise the best to beat is shown (when there is one).
  if (platform::SceneObject* line = newBestLine.Get()) line->SetActive(newBest);
  if (platform::TextLabel* best = finalBestScoreText.Get(); best && newBest) best->Object().SetActive(false);
  if (platform::SceneObject* panel = gameOverPanel.Get()) panel->SetActive(true);
  PlayEffect(gameOverSFX);
  // Taken before the blocks go: the board itself is emptied below.
  ShowFinalBoard();
  // Removal takes effect at the end of the frame, so the block whose search
  // called this finishes its current step first.
  for (const auto& block : allBlocks) GetEngine().GetScene().Destroy(block.Get());
  for (const SlotRef& slot : allSlot) {
    if (tarvix::Slot* s = slot.Get()) s->empty = true;
  }
  allBlocks.clear();
  // The saved game ends with the game, even when the panel is left in this same frame.
  savedGame.OnGameOver(*this);
  HandleDeathVideoAd();
}

void Tarvix::ShowFinalBoard() {
  HideFinalBoard();
  platform::Scene& scene = GetEngine().GetScene();
  if (gameSlots.size() < static_cast<std::size_t>(kBoardSize)) return;
  platform::SceneObject* picture = scene.CreateObject("FinalBoard", grid.Get());
  finalBoardPicture = picture;
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      if (boardState.IsFree(x, y)) continue;
      // The cell's own unit gives its look; a cell without one is drawn in its colour.
      const tarvix::Slot* slot = gameSlots[static_cast<std::size_t>(x)].slots[static_cast<std::size_t>(y)];
      const tarvix::BlockUnit* unit = slot ? slot->blockUnit.Get() : nullptr;
      const auto* shown = unit ? unit->Object().GetComponent<platform::SpriteRenderer>() : nullptr;
      const platform::Sprite* sprite = shown ? shown->sprite : nullptr;
      const int colour = boardState.ColourAt(x, y);
      if (!sprite && colour >= 1 && static_cast<std::size_t>(colour) <= ColourSprites.size()) {
        sprite = ColourSprites[static_cast<std::size_t>(colour - 1)];
      }
      if (!sprite) continue;
      platform::SceneObject* cell = scene.CreateObject("Cell", picture);
      cell->SetWorldPosition({static_cast<float>(x), static_cast<float>(y), 0.0f});
      auto* renderer = cell->AddComponent<platform::SpriteRenderer>();
      renderer->sprite = sprite;
      renderer->sortingOrder = kFinalBoardSortingOrder;
      renderer->colour = kFinalBoardTint;
    }
  }
}

void Tarvix::HideFinalBoard() {
  platform::SceneObject* picture = finalBoardPicture.Get();
  finalBoardPicture = nullptr;
  if (!picture) return;
  // Hidden at once, so that the next game's first frame does not show it.
  picture->SetActive(false);
  GetEngine().GetScene().Destroy(picture);
}

void Tarvix::RecordBestScore() {
  if (score > BestScore()) GetEngine().GetPreferences().SetInt(Named("BestScore"), score);
  ShowBestScore();
}

int Tarvix::BestScore() const { return GetEngine().GetPreferences().GetInt(Named("BestScore")); }

void Tarvix::ShowBestScore() {
  // A player who has not scored yet has no best to be shown.
  const int best = BestScore();
  const std::string text = "Best " + std::to_string(best);
  for (platform::TextLabel* label : {homeBestScoreText.Get(), finalBestScoreText.Get()}) {
    if (!label) continue;
    label->text = text;
    label->Object().SetActive(best > 0);
  }
}

}  // namespace tarvix
