// Text drawn with a TrueType font into a coverage mask, cropped to its ink.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvix::assetgen {

struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<float> coverage;  // width * height, 0 to 1
};

// pixelSize is the font's size in output pixels. Throws std::runtime_error on a
// missing font or a text the font cannot draw. Safe to call from several threads.
TextMask RenderTextMask(const std::filesystem::path& font, double pixelSize, const std::string& text);

}  // namespace tarvix::assetgen
