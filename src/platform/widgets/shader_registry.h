// Named render modes for text. A TextLabel names one in `shader`; a front end
// looks the name up here and draws the label that way. Not tied to any backend:
// a mode says what the text should look like, the backend decides how.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvix::platform {

struct TextRenderMode {
  std::string name;
  // Outline width as a fraction of the font's pixel size; 0: none.
  float outline = 0.0f;
  std::uint32_t outlineColour = 0x000000ffu;  // RGBA; its alpha is multiplied by the text's
  // Glyphs are drawn at the exact pixel size and placed on whole pixels, so
  // edges stay sharp at any window size.
  bool exactPixels = true;
};

class ShaderRegistry {
 public:
  static constexpr std::string_view kDefaultText = "Text/Default";
  static constexpr std::string_view kDistanceFieldText = "Text/DistanceField";
  static constexpr std::string_view kOutlinedText = "Text/Outlined";

  // Holds the built-in modes.
  ShaderRegistry();

  // Adds a mode, or replaces the one of the same name.
  void Register(TextRenderMode mode);
  const TextRenderMode* Find(std::string_view name) const;
  // The mode a label with this shader name is drawn in: the named one, else the default.
  const TextRenderMode& ForText(std::string_view name) const;

 private:
  std::vector<TextRenderMode> modes_;  // the default first
};

}  // namespace tarvix::platform
