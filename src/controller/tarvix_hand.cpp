// Building the board, dealing hands and scoring drops.
#include <algorithm>
#include <string>

#include "board/board_rules.h"
#include "board/grid_column.h"
#include "controller/tarvix.h"
#include "platform/engine.h"

namespace tarvix {

void Tarvix::StartGame() {
  platform::Engine& engine = GetEngine();
  platform::SceneObject* cellTemplate = slotPrefab.Get();
  if (gridSize != kBoardSize) {
    // Every board rule addresses exactly 10 columns and rows.
    engine.GetLog().Error("gridSize must be " + std::to_string(kBoardSize) + "; building a board of that size");
  }
  if (!cellTemplate) {
    engine.GetLog().Error("no slot template: the board cannot be built");
    return;
  }
  std::vector<GridColumn> columns(kBoardSize);
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      platform::SceneObject* cell = engine.GetScene().Instantiate(
          *cellTemplate, {static_cast<float>(x), static_cast<float>(y), 0.0f}, grid.Get());
      auto* slot = cell->GetComponent<tarvix::Slot>();
      if (!slot) slot = cell->AddComponent<tarvix::Slot>();
      // The cell takes the slot's value before its first frame (occupied) until
      // the slot's first frame frees it.
      slot->empty.Bind(BlockHostRef(this), {x, y});
      columns[x].slots[y] = slot;
      allSlot.emplace_back(slot);
    }
  }
  gameSlots.insert(gameSlots.end(), columns.begin(), columns.end());
  BlockSpawner();
  sessionStartTime = WholeSecondsSinceStart();
}

void Tarvix::BlockSpawner() {
  platform::Engine& engine = GetEngine();
  platform::Random& random = engine.GetRandom();
  currentBlockList = std::vector<ObjectRef>{};
  std::vector<ObjectRef> templates = BlockVariants;
  std::vector<const platform::Sprite*> sprites = ColourSprites;
  std::vector<ObjectRef> chosenTemplates;
  std::vector<const platform::Sprite*> chosenSprites;
  // Each draw comes from what is left, so a hand never repeats a template or a colour.
  while (chosenTemplates.size() < 3 && !templates.empty()) {
    const int i = random.Range(static_cast<int>(templates.size()));
    chosenTemplates.push_back(templates[static_cast<std::size_t>(i)]);
    templates.erase(templates.begin() + i);
    if (!sprites.empty()) {
      const int j = random.Range(static_cast<int>(sprites.size()));
      chosenSprites.push_back(sprites[static_cast<std::size_t>(j)]);
      sprites.erase(sprites.begin() + j);
    } else {
      chosenSprites.push_back(nullptr);  // too few colours: the template keeps its own
    }
  }
  const std::size_t deal = std::min({chosenTemplates.size(), blockSlots.size(), std::size_t{3}});
  if (deal < 3) engine.GetLog().Error("a hand needs 3 block templates, 3 colours and 3 block slots");
  for (std::size_t k = 0; k < deal; ++k) {
    platform::SceneObject* blockTemplate = chosenTemplates[k].Get();
    platform::SceneObject* slotObject = blockSlots[k].Get();
    if (!blockTemplate || !slotObject) continue;
    platform::SceneObject* dealt = engine.GetScene().Instantiate(*blockTemplate, slotObject);
    allBlocks.emplace_back(dealt);
    if (const platform::Sprite* colour = chosenSprites[k]) {
      for (auto* renderer : dealt->GetComponentsInChildren<platform::SpriteRenderer>(true)) renderer->sprite = colour;
    }
    currentBlockList->emplace_back(dealt);
  }
  blocksSpawned = true;
}

void Tarvix::HandBlockLanded() {
  if (--blocksCount == 0) {
    blocksSpawned = false;
    BlockSpawner();
    blocksCount = 3;
  }
}

BoardState::Colour Tarvix::ColourOf(const platform::Sprite* sprite) const {
  for (std::size_t i = 0; sprite && i < ColourSprites.size() && i < 255; ++i) {
    if (ColourSprites[i] == sprite) return static_cast<BoardState::Colour>(i + 1);
  }
  return 0;
}

void Tarvix::ShowLineCount(int lines) {
  const std::string digits = std::to_string(lines);
  if (auto* label = TarvixCountDigit.Get()) label->text = digits;
  if (auto* label = TarvixCountDigitShadow.Get()) label->text = digits;
}

void Tarvix::scoreUpdater(int rowCount) {
  if (rowCount > 1) StartRoutine(TarvixRowCountActivator());
  score = ScoreAfterDrop(score, rowCount, points);
  if (auto* label = scoreText.Get()) label->text = std::to_string(score);
}

platform::Routine Tarvix::TarvixRowCountActivator() {
  // Each run hides the display a second after its own start, even if a later
  // run is still waiting.
  if (auto* combo = multiplierGameobject.Get()) combo->SetActive(true);
  co_await platform::WaitSeconds{1.0};
  if (auto* combo = multiplierGameobject.Get()) combo->SetActive(false);
}

}  // namespace tarvix
