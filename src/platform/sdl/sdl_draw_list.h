// What a frame shows, as drawing commands from the bottom up: flat shapes,
// pictures and texts. Whatever lies under an opaque command that fills the
// frame is culled, and each command hashes to what it puts on the screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/sdl_draw_basics.h"

namespace tarvix::platform {

struct Picture;

struct DrawCommand {
  enum class Kind : std::uint8_t { Shape, Picture, Text };
  Kind kind = Kind::Shape;
  SDL_Rect dst{};
  SDL_Rect src{};
  SDL_Rect full{};  // picture: the whole picture's rect before a fill cuts it
  SDL_FRect at{};   // text: placed to the sub-pixel unless its mode snaps
  Rgba colour{};
  Rgba shape{};  // picture: the flat colour drawn when the file holds no picture
  bool rounded = false;
  bool opaque = false;  // picture: no see-through pixel and no see-through tint
  float fill = 1.0f;
  Picture* picture = nullptr;
  SDL_Texture* texture = nullptr;
  std::uint64_t serial = 0;  // the texture's
};

// FNV-1a, eight bytes at a time: equal hashes mean equal pictures.
class FrameHash {
 public:
  void Mix(std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) h_ = (h_ ^ (v & 0xff)) * 1099511628211ull;
  }
  void Mix(const SDL_Rect& r);
  void Mix(float f);
  std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_ = 1469598103934665603ull;
};

// Every field of a command that shows.
std::uint64_t HashOf(const DrawCommand& c);

class DrawList {
 public:
  void Clear() { commands_.clear(); }
  void AddShape(const SDL_Rect& r, Rgba colour, bool rounded);
  void AddPicture(Picture* picture, const SDL_Rect& r, Rgba tint, float fill, Rgba shape, bool rounded);
  void AddText(SDL_Texture* texture, std::uint64_t serial, const SDL_FRect& at, std::uint8_t alpha);

  // What a picture command learns when it is reached: whether its file holds a
  // picture, and whether that is opaque.
  struct PictureLook {
    bool shows = false;
    bool opaque = false;
  };
  // From the top down, `reach` decodes each picture until a command hides all
  // below it; what lies below is dropped, `hidden` seeing each picture there
  // first. A picture whose file holds none becomes its flat shape. In plain
  // mode nothing counts as opaque and nothing is dropped.
  void Cull(ScreenSize pixels, bool plain, const std::function<PictureLook(Picture&)>& reach,
            const std::function<void(Picture&)>& hidden);
  // True when the first command is opaque and fills the frame: no clear is needed.
  bool Covered() const { return covered_; }

  std::vector<DrawCommand>& Commands() { return commands_; }
  const std::vector<DrawCommand>& Commands() const { return commands_; }

 private:
  std::vector<DrawCommand> commands_;
  bool covered_ = false;
};

}  // namespace tarvix::platform
