/*
 * Lets the host act on a running game from outside: find or count controllers, switch saving,
 * start from a recorded position, refit the view and fill cells. These functions reach straight
 * into the controller's members, and those that take a game need a live one.
 */
#include "controller/game_control.h"

#include <string>

#include "board/block_unit.h"
#include "board/slot.h"
#include "controller/game_root_layout.h"
#include "controller/saved_game.h"
#include "controller/tarvix.h"
#include "platform/engine.h"

namespace tarvix {

Tarvix* RunningController(platform::Engine& engine) { return engine.Services().Find<Tarvix>(); }

RunningGames CountRunningGames(platform::Engine& engine) {
  const std::string rootName = game_root::GameTemplateName(Tarvix::kTypeName);
  RunningGames count;
  for (const auto& root : engine.GetScene().Roots()) {
    // A root waiting to be destroyed is skipped with everything under it, so a game being replaced
    // is not counted twice.
    if (root->IsDestroyRequested()) continue;
    if (root->Name() == rootName && root->ActiveSelf()) ++count.roots;
    for (const Tarvix* t : root->GetComponentsInChildren<Tarvix>(true)) {
      if (t->Enabled() && !t->Object().IsDestroyRequested()) ++count.controllers;
    }
  }
  return count;
}

void KeepSavedGame(Tarvix& game, bool keep) { game.savedGame.enabled = keep; }

void StartFromPosition(Tarvix& game, const SavedGameData* position) {
  // Restoring comes before the play step. A null or unfit position skips only the restoring; play
  // still starts.
  if (position && !SavedGameKeeper::Unfit(game, *position)) SavedGameKeeper::Restore(game, *position);
  game.OnPlayButtonClicked();
}

void SetPointsPerLine(Tarvix& game, int points) { game.points = points; }

void RefitToScreen(Tarvix& game) {
  // The scaler takes the background's proportions from its bounds, which it
  // stretched itself for the last shape: it starts again from the unstretched picture.
  if (platform::SpriteRenderer* background = game.bindings.BgRenderer.Get()) {
    background->Object().SetLocalScale(platform::Vec3::One());
  }
  game.BgImageScaler();
}

void FillCells(Tarvix& game, int x, int y, int w, int h, const platform::Sprite* colour) {
  // Covers a board that is not built yet. The rectangle itself must lie on the board, since cx and
  // cy index the arrays directly: x = 2 with w = 3 fills columns 2, 3 and 4.
  if (game.bindings.gameSlots.size() < static_cast<std::size_t>(kBoardSize)) return;
  platform::Scene& scene = game.GetEngine().GetScene();
  platform::SceneObject* holder = scene.CreateObject("Filler", game.bindings.grid.Get());
  // Listed with the blocks, so that a board reset takes the filler along.
  game.allBlocks.emplace_back(holder);
  for (int cx = x; cx < x + w; ++cx) {
    for (int cy = y; cy < y + h; ++cy) {
      platform::SceneObject* unit = scene.CreateObject("Unit", holder);
      unit->SetWorldPosition({float(cx), float(cy), 0});
      auto* renderer = unit->AddComponent<platform::SpriteRenderer>();
      renderer->sprite = colour;
      renderer->sortingOrder = 5;
      Slot* s = game.bindings.gameSlots[static_cast<std::size_t>(cx)].slots[static_cast<std::size_t>(cy)];
      s->empty = false;
      // Needed after clearing the flag, which marks the cell occupied but sets no colour.
      game.session.boardState.Occupy(cx, cy, game.ColourOf(colour));
      s->blockUnit = unit->AddComponent<BlockUnit>();
    }
  }
}

}  // namespace tarvix
