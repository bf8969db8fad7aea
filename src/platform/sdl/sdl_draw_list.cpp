/*
 * Builds a frame's commands from the bottom up, then cuts the list to what can be seen. AddShape
 * and AddPicture refuse what would paint nothing, and Cull walks down from the top, settles the
 * pictures it reaches and erases what a frame-filling opaque command hides. Covered() describes
 * the list as the last Cull left it, so it is read after that.
 */
#include "platform/sdl/sdl_draw_list.h"

#include <cstring>

namespace tarvix::platform {

void FrameHash::Mix(const SDL_Rect& r) {
  // The casts to 32 bits come first: a y of -1 widened directly would set the upper half too and
  // wipe out x.
  Mix(std::uint64_t(std::uint32_t(r.x)) << 32 | std::uint32_t(r.y));
  Mix(std::uint64_t(std::uint32_t(r.w)) << 32 | std::uint32_t(r.h));
}

void FrameHash::Mix(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  Mix(std::uint64_t(bits));
}

// fill and full are left out because dst already carries the cut width. AddPicture leaves serial
// at 0, so it has to be filled in before hashing, or two pictures with the same rect and tint
// would hash alike.
std::uint64_t HashOf(const DrawCommand& c) {
  FrameHash h;
  h.Mix(std::uint64_t(c.kind) << 40 | std::uint64_t(c.rounded) << 32 | std::uint64_t(c.colour.r) << 24 |
        std::uint64_t(c.colour.g) << 16 | std::uint64_t(c.colour.b) << 8 | c.colour.a);
  h.Mix(c.dst);
  h.Mix(c.src);
  h.Mix(c.serial);
  h.Mix(c.at.x);
  h.Mix(c.at.y);
  return h.Value();
}

void DrawList::AddShape(const SDL_Rect& r, Rgba c, bool rounded) {
  if (c.a == 0 || r.w <= 0 || r.h <= 0) return;
  DrawCommand& cmd = commands_.emplace_back();
  cmd.kind = DrawCommand::Kind::Shape;
  cmd.dst = r;
  cmd.colour = c;
  cmd.rounded = rounded;
}

void DrawList::AddPicture(Picture* picture, const SDL_Rect& r, Rgba tint, float fill, Rgba shape, bool rounded) {
  if (tint.a == 0 || r.w <= 0 || r.h <= 0) return;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Picture;
  cmd.picture = picture;
  cmd.full = r;
  cmd.fill = fill;
  // The cut keeps the left edge: a width of 200 at fill 0.25 gives 50. A fill that rounds to no
  // pixels adds no command.
  cmd.dst = {r.x, r.y, RoundPixel(float(r.w) * fill), r.h};
  cmd.colour = tint;
  cmd.shape = shape;
  cmd.rounded = rounded;
  if (cmd.dst.w > 0) commands_.push_back(cmd);
}

void DrawList::AddText(SDL_Texture* texture, std::uint64_t serial, const SDL_FRect& at, std::uint8_t alpha) {
  DrawCommand& cmd = commands_.emplace_back();
  cmd.kind = DrawCommand::Kind::Text;
  cmd.texture = texture;
  cmd.serial = serial;
  cmd.at = at;
  cmd.colour = {255, 255, 255, alpha};
}

void DrawList::Cull(ScreenSize pixels, bool plain, const std::function<PictureLook(Picture&)>& reach,
                    const std::function<void(Picture&)>& hidden) {
  // From the top down: pictures are decoded as they are reached, and below an
  // opaque one that fills the frame nothing shows, so nothing there is drawn or
  // decoded now.
  auto hides = [&pixels](const DrawCommand& c) {
    const SDL_Rect& r = c.dst;
    const bool fills = r.x <= 0 && r.y <= 0 && r.x + r.w >= pixels.width && r.y + r.h >= pixels.height;
    if (c.kind == DrawCommand::Kind::Picture) return fills && c.opaque && c.fill >= 1.0f;
    return fills && c.kind == DrawCommand::Kind::Shape && c.colour.a == 255 && !c.rounded;
  };
  std::size_t first = 0;
  for (std::size_t i = commands_.size(); i-- > 0;) {
    DrawCommand& c = commands_[i];
    if (c.kind == DrawCommand::Kind::Picture) {
      const PictureLook look = reach(*c.picture);
      if (!look.shows) {
        // No picture in the file: the sprite's flat shape in its place.
        c.kind = DrawCommand::Kind::Shape;
        // The fallback colour replaces the tint, and hides() then tests the command as a shape, so
        // a solid one can end the walk too.
        c.colour = c.shape;
        c.picture = nullptr;
      } else {
        c.opaque = look.opaque && c.colour.a == 255;
      }
    }
    if (plain) {
      c.opaque = false;
      continue;
    }
    if (hides(c)) {
      first = i;
      break;
    }
  }
  // With the hiding command at index 5, commands 0 to 4 were not reached; their pictures go to
  // hidden before the erase, and 5 becomes the front.
  for (std::size_t i = 0; i < first; ++i) {
    if (Picture* p = commands_[i].picture) hidden(*p);
  }
  commands_.erase(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(first));
  std::erase_if(commands_, [](const DrawCommand& c) {
    return c.kind == DrawCommand::Kind::Shape && (c.dst.w <= 0 || c.dst.h <= 0 || c.colour.a == 0);
  });
  covered_ = !plain && !commands_.empty() && hides(commands_.front());
}

}  // namespace tarvix::platform
