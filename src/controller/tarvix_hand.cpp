// Building the board, dealing hands and scoring drops.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "board/block_parent.h"
#include "board/board_rules.h"
#include "board/grid_column.h"
#include "board/hand_shade.h"
#include "controller/tarvix.h"
#include "platform/engine.h"
#include "platform/widgets/hit_box.h"
#include "platform/widgets/shader_registry.h"

namespace tarvix {
namespace {

// The hand's shelf in the background picture is 3.4 world units high, centred
// on the block slots; each slot takes its third of it, as wide as the slots
// are apart, so that the three hit areas meet without a gap.
constexpr float kHandShelfHeight = 3.4f;
constexpr float kScoreCountSeconds = 0.3f;
constexpr float kGainFloatSeconds = 0.8f;
// The "+N" of a drop has a place of its own on the board, below the combo's
// ("3 lines!"), and rises only so far that the two never meet (canvas units).
constexpr platform::Vec2 kGainPlace{0.0f, -60.0f};
constexpr platform::Vec2 kGainSize{500.0f, 120.0f};
constexpr float kGainFontSize = 96.0f;
constexpr float kGainRise = 80.0f;
constexpr float kGainSolidShare = 0.7f;
constexpr std::uint32_t kGainColour = 0xfde04700u;  // gold, alpha added per frame

// Each block slot's hit area: the whole of its third of the shelf, so that a
// block drawn small in the hand is still easy to take.
void GiveSlotsHitAreas(const std::vector<platform::ObjectRef>& slots) {
  float width = kHandShelfHeight;
  if (slots.size() >= 2 && slots[0].Get() && slots[1].Get()) {
    width = std::abs(slots[1].Get()->WorldPosition().x - slots[0].Get()->WorldPosition().x);
  }
  for (const auto& ref : slots) {
    platform::SceneObject* slot = ref.Get();
    if (!slot || slot->GetComponent<platform::HitBox>()) continue;
    auto* box = slot->AddComponent<platform::HitBox>();
    box->size = {width, kHandShelfHeight};
  }
}

}  // namespace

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
  GiveSlotsHitAreas(blockSlots);
  if (!Object().GetComponent<HandShade>()) Object().AddComponent<HandShade>();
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
  // A press anywhere on a slot's third of the shelf takes its block.
  AimSlotHitAreas(*currentBlockList);
  blocksSpawned = true;
}

void Tarvix::HandBlockLanded() {
  // A landed block is pressed on the board, through its units, no longer through its slot.
  if (currentBlockList) AimSlotHitAreas(*currentBlockList);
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
  const int before = score;
  score = ScoreAfterDrop(score, rowCount, points);
  platform::TextLabel* label = scoreText.Get();
  if (score == before) {
    // Nothing gained: the label is rewritten, unless it is still counting up to this score.
    if (label && !scoreCounting) label->text = std::to_string(score);
    return;
  }
  // The label counts up from what it shows now; a gain is seen, not just read.
  int shown = before;
  if (label) {
    const std::string& text = label->text;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), shown);
    if (error != std::errc() || end != text.data() + text.size()) shown = before;
  }
  StartRoutine(CountScoreUp(shown, score));
  StartRoutine(FloatGain(score - before));
}

platform::Routine Tarvix::CountScoreUp(int from, int to) {
  const int run = ++scoreCounts;
  scoreCounting = true;
  const platform::Time& time = GetEngine().GetTime();
  float t = 0.0f;
  // Ends early when the score is changed by anything else (a restart) or a
  // later count-up takes the label over.
  while (t < kScoreCountSeconds) {
    if (run != scoreCounts) co_return;
    if (score != to) {
      scoreCounting = false;
      co_return;
    }
    const double shown = from + (static_cast<double>(to) - from) * (t / kScoreCountSeconds);
    if (auto* label = scoreText.Get()) label->text = std::to_string(static_cast<long long>(shown));
    co_await platform::NextFrame{};
    t += time.deltaTime;
  }
  if (run != scoreCounts) co_return;
  scoreCounting = false;
  if (score != to) co_return;
  if (auto* label = scoreText.Get()) label->text = std::to_string(score);
}

platform::Routine Tarvix::FloatGain(int gain) {
  platform::Engine& engine = GetEngine();
  const platform::TextLabel* scoreLabel = scoreText.Get();
  platform::SceneObject* canvasObject = scoreLabel ? scoreLabel->Object().Parent() : nullptr;
  if (!canvasObject || !canvasObject->GetComponent<platform::Canvas>()) co_return;
  if (!gainLabel.Get()) {
    platform::SceneObject* made = engine.GetScene().CreateObject("Gain", canvasObject);
    auto* label = made->AddComponent<platform::TextLabel>();
    label->fontSize = kGainFontSize;
    label->shader = platform::ShaderRegistry::kOutlinedText;
    made->AddComponent<platform::UiRect>()->size = kGainSize;
    gainLabel = made;
  }
  const int run = ++gainFloats;
  const std::string text = "+" + std::to_string(gain);
  const platform::Time& time = engine.GetTime();
  for (float t = 0.0f; t < kGainFloatSeconds; t += time.deltaTime) {
    // A later gain takes the label over; the label may have gone with the scene.
    platform::SceneObject* popup = gainLabel.Get();
    auto* label = popup ? popup->GetComponent<platform::TextLabel>() : nullptr;
    if (run != gainFloats || !label) co_return;
    const float progress = t / kGainFloatSeconds;
    popup->SetActive(true);
    popup->SetLocalPosition({kGainPlace.x, kGainPlace.y + kGainRise * progress, 0.0f});
    label->text = text;
    // Solid while it is read, then fading out.
    const float alpha = progress < kGainSolidShare ? 1.0f : (1.0f - progress) / (1.0f - kGainSolidShare);
    label->colour = kGainColour | static_cast<std::uint32_t>(alpha * 255.0f);
    co_await platform::NextFrame{};
  }
  if (platform::SceneObject* popup = gainLabel.Get(); popup && run == gainFloats) popup->SetActive(false);
}

platform::Routine Tarvix::TarvixRowCountActivator() {
  // Each run hides the display a second after its own start, even if a later
  // run is still waiting.
  if (auto* combo = multiplierGameobject.Get()) combo->SetActive(true);
  co_await platform::WaitSeconds{1.0};
  if (auto* combo = multiplierGameobject.Get()) combo->SetActive(false);
}

}  // namespace tarvix
