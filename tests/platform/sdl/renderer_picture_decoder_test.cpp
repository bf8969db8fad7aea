// Pictures decoded into the window's layout keep every colour and every alpha
// of the file, whichever layout the window has and whether the file is read
// from the folder or from a bundle's bytes; only a picture with no see-through
// pixel is taken as opaque.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../app/scenario.h"
#include "platform/sdl/sdl_picture_decoder.h"

namespace tarvix {
namespace {

using platform::PixelLayout;

using Rgba = std::array<std::uint8_t, 4>;

// Written as `format`: RGBA32 keeps the alpha, RGB24 writes a file without one.
void WritePng(const std::string& file, const std::vector<Rgba>& pixels, std::uint32_t format) {
  // The picture is a single row, as wide as the list is long, so one copy fills it with no row
  // padding to step over: four pixels are 16 bytes.
  platform::SurfacePtr rgba(SDL_CreateRGBSurfaceWithFormat(0, int(pixels.size()), 1, 32, SDL_PIXELFORMAT_RGBA32));
  ASSERT_NE(rgba, nullptr);
  std::memcpy(rgba->pixels, pixels.data(), pixels.size() * 4);
  platform::SurfacePtr out(SDL_ConvertSurfaceFormat(rgba.get(), format, 0));
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(IMG_SavePNG(out.get(), file.c_str()), 0) << IMG_GetError();
}

// Brings a surface of whichever layout back to RGBA32, so that one expected list serves every
// window. A layout without alpha reads back as 255. Just the first row is copied, which is all
// WritePng makes. If the conversion fails, the pixels stay all zero and match neither list.
std::vector<Rgba> Read(SDL_Surface* s) {
  platform::SurfacePtr rgba(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0));
  std::vector<Rgba> pixels(std::size_t(s->w));
  if (rgba) std::memcpy(pixels.data(), rgba->pixels, pixels.size() * 4);
  return pixels;
}

TEST(RendererPictureDecoderTest, ColoursAndAlphaSurviveEveryLayout) {
  const std::vector<Rgba> opaque = {{{255, 0, 0, 255}}, {{0, 255, 0, 255}}, {{0, 0, 255, 255}}, {{12, 34, 56, 255}}};
  std::vector<Rgba> seeThrough = opaque;
  // One pixel at 128 among three at 255 must be enough to keep the whole picture from counting as
  // opaque.
  seeThrough[2][3] = 128;
  struct Picture {
    const char* what;
    const std::vector<Rgba>* pixels;
    std::uint32_t fileFormat;
    bool opaque;
  };
  // The flag follows the pixels, not the file's format: the second file has an alpha channel, yet
  // is expected to be opaque.
  const Picture pictures[] = {
      {"RGBA file, one pixel see-through", &seeThrough, SDL_PIXELFORMAT_RGBA32, false},
      {"RGBA file, all opaque", &opaque, SDL_PIXELFORMAT_RGBA32, true},
      {"RGB file", &opaque, SDL_PIXELFORMAT_RGB24, true},
  };
  struct Window {
    const char* what;
    PixelLayout layout;
  };
  // Each layout pairs the format for opaque pictures with the one for see-through ones. In the
  // last window both are ARGB8888, so there only the opaque flag tells the two kinds apart.
  const Window windows[] = {
      {"RGB888 window", {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}},
      {"BGR888 window", {SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ABGR8888}},
      {"renderer without RGB888", {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888}},
  };
  test::TempFolder folder;
  for (const Picture& p : pictures) {
    const std::string file = (folder.Path() / "picture.png").string();
    // An ASSERT inside WritePng leaves only that helper; this wrapper ends the test too. Each
    // picture overwrites the file of the one before.
    ASSERT_NO_FATAL_FAILURE(WritePng(file, *p.pixels, p.fileFormat));
    std::stringstream read;
    read << std::ifstream(file, std::ios::binary).rdbuf();
    const auto bytes = std::make_shared<const std::string>(read.str());
    for (const Window& w : windows) {
      for (const bool fromBytes : {false, true}) {
        SCOPED_TRACE(std::string(p.what) + ", " + w.what + (fromBytes ? ", from bytes" : ", from the file"));
        const platform::DecodedPicture decoded =
            platform::DecodePicture(fromBytes ? "" : file, fromBytes ? bytes : nullptr, w.layout);
        ASSERT_NE(decoded.surface, nullptr);
        EXPECT_EQ(decoded.opaque, p.opaque);
        // In the BGR888 window, for example, the see-through picture must come out as ABGR8888 and
        // both opaque ones as BGR888.
        EXPECT_EQ(decoded.surface->format->format, p.opaque ? w.layout.opaque : w.layout.alpha)
            << SDL_GetPixelFormatName(decoded.surface->format->format);
        EXPECT_EQ(Read(decoded.surface.get()), *p.pixels);
      }
    }
  }
  // A file that does not exist gives a null surface.
  EXPECT_EQ(platform::DecodePicture((folder.Path() / "none.png").string(), nullptr, {}).surface, nullptr);
}

}  // namespace
}  // namespace tarvix
