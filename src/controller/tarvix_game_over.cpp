// The end of a game: the panel with the final score, the sound, the analytics
// events, an empty board, and the death counted for the rewarded video.
#include <string>

#include "board/grid_column.h"
#include "controller/tarvix.h"
#include "platform/engine.h"
#include "platform/storage/preferences.h"

namespace tarvix {

void Tarvix::GameOver() {
  if (auto* label = finalScoreText.Get()) label->text = std::to_string(score);
  sessionEndTime = WholeSecondsSinceStart();
  // Reads the counter and the times, so it comes before the counter is reset.
  SendGameoverAnalyticsEvents();
  numberOfBlocksPlaced = 0;
  const bool newBest = score > BestScore();
  RecordBestScore();
  // The panel says "No more moves" whenever it shows; a beaten best gets its own line.
  if (platform::SceneObject* line = newBestLine.Get()) line->SetActive(newBest);
  if (platform::SceneObject* panel = gameOverPanel.Get()) panel->SetActive(true);
  PlayEffect(gameOverSFX);
  // Removal takes effect at the end of the frame, so the block whose search
  // called this finishes its current step first.
  for (const auto& block : allBlocks) GetEngine().GetScene().Destroy(block.Get());
  for (const SlotRef& slot : allSlot) {
    if (tarvix::Slot* s = slot.Get()) s->empty = true;
  }
  allBlocks.clear();
  HandleDeathVideoAd();
}

void Tarvix::RecordBestScore() {
  if (score > BestScore()) GetEngine().GetPreferences().SetInt(Named("BestScore"), score);
  ShowBestScore();
}

int Tarvix::BestScore() const { return GetEngine().GetPreferences().GetInt(Named("BestScore")); }

void Tarvix::ShowBestScore() {
  const std::string text = "Best " + std::to_string(BestScore());
  if (auto* label = homeBestScoreText.Get()) label->text = text;
  if (auto* label = finalBestScoreText.Get()) label->text = text;
}

}  // namespace tarvix
