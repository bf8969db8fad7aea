// The pointer event interfaces a component type may implement. They live in
// core so that a component type can tell which it implements without run-time
// type information (see ComponentOf).
#pragma once

#include "platform/core/math.h"

namespace tarvix::platform {

struct PointerEventData {
  Vec2 position{};       // screen pixels, origin bottom-left
  Vec2 pressPosition{};  // where the pointer went down
};

enum class EventInterface { PointerDown, PointerUp, Drag, EndDrag };

class PointerDownHandler {
 public:
  static constexpr EventInterface kInterface = EventInterface::PointerDown;
  virtual void OnPointerDown(const PointerEventData& data) = 0;

 protected:
  ~PointerDownHandler() = default;
};

class PointerUpHandler {
 public:
  static constexpr EventInterface kInterface = EventInterface::PointerUp;
  virtual void OnPointerUp(const PointerEventData& data) = 0;

 protected:
  ~PointerUpHandler() = default;
};

class DragHandler {
 public:
  static constexpr EventInterface kInterface = EventInterface::Drag;
  virtual void OnDrag(const PointerEventData& data) = 0;

 protected:
  ~DragHandler() = default;
};

class EndDragHandler {
 public:
  static constexpr EventInterface kInterface = EventInterface::EndDrag;
  virtual void OnEndDrag(const PointerEventData& data) = 0;

 protected:
  ~EndDragHandler() = default;
};

}  // namespace tarvix::platform
