// User-interface widgets, as data. They live under a Canvas and are laid out in
// canvas units of a reference portrait resolution; the SDL front end draws them
// scaled to the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace tarvix::platform {

// The root of a user-interface layer. Objects below it are placed in canvas
// units: local positions relative to the parent, the canvas centre at (0, 0), y up.
class Canvas : public ComponentOf<Canvas> {
 public:
  static constexpr std::string_view kTypeName = "Canvas";
  float referenceWidth = 1080.0f;
  float referenceHeight = 1920.0f;
  int sortingOrder = 100;  // canvases draw over the world, higher ones on top
};

// Size of a widget's rectangle in canvas units, centred on its object.
class UiRect : public ComponentOf<UiRect> {
 public:
  static constexpr std::string_view kTypeName = "UiRect";
  Vec2 size{100.0f, 100.0f};
  // A backdrop: drawn over the whole screen, whatever its shape, keeping its
  // picture's proportions (cut at the edges that overflow). Its children stay
  // where the canvas puts them.
  bool fillsScreen = false;
};

enum class TextAlign { Left, Center, Right };

class TextLabel : public ComponentOf<TextLabel> {
 public:
  static constexpr std::string_view kTypeName = "TextLabel";
  std::string text;
  float fontSize = 48.0f;  // canvas units
  std::uint32_t colour = 0xffffffff;
  int align = static_cast<int>(TextAlign::Center);
  std::string shader;  // name in the shader registry; empty: the default text shader
};

class Image : public ComponentOf<Image> {
 public:
  static constexpr std::string_view kTypeName = "Image";
  const Sprite* sprite = nullptr;
  std::uint32_t colour = 0xffffffff;
  bool filled = false;  // drawn only up to fillAmount, left to right

  float FillAmount() const { return fillAmount_; }
  // Clamped to 0..1.
  void SetFillAmount(float amount) { fillAmount_ = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount); }

 private:
  float fillAmount_ = 1.0f;
};

class Button : public ComponentOf<Button> {
 public:
  static constexpr std::string_view kTypeName = "Button";
  Button() = default;
  // Click listeners belong to the instance that connected them; copies start without.
  Button(const Button& other) : ComponentOf<Button>(other), interactable(other.interactable) {}

  bool interactable = true;

  void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  std::size_t ListenerCount() const { return listeners_.size(); }
  // A click as a player makes it: only a button that is active in the tree,
  // enabled and interactable reacts. Returns whether it reacted.
  bool Click();

 private:
  std::vector<std::function<void()>> listeners_;
};

class CanvasGroup : public ComponentOf<CanvasGroup> {
 public:
  static constexpr std::string_view kTypeName = "CanvasGroup";
  float alpha = 1.0f;
};

}  // namespace tarvix::platform
