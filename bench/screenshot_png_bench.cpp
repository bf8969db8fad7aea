// Figures of writing one screenshot as a PNG file at the game's two picture
// sizes, quick (as the replay and the windowed runner save it) and at the
// default compression, and of encoding it alone at each compression.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/png/png_encoder.h"
#include "platform/sdl/sdl_backend.h"

namespace {

using namespace tarvix;

// A picture like the game's: a vertical gradient behind a 10x10 board of flat
// cells with thin gaps.
platform::PixelImage GameLikePicture(int width, int height) {
  platform::PixelImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  const int cell = width / 12;
  const int left = cell, top = height / 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      const int cx = (x - left) / cell, cy = (y - top) / cell;
      const bool onBoard = x >= left && y >= top && cx < 10 && cy < 10 && (x - left) % cell > 2 && (y - top) % cell > 2;
      p[0] = onBoard ? static_cast<std::uint8_t>(40 + 20 * ((cx * 7 + cy * 3) % 9)) : static_cast<std::uint8_t>(20 + y * 60 / height);
      p[1] = onBoard ? static_cast<std::uint8_t>(60 + 15 * ((cx + cy) % 5)) : static_cast<std::uint8_t>(30 + y * 90 / height);
      p[2] = onBoard ? 200 : static_cast<std::uint8_t>(80 + y * 120 / height);
      p[3] = 255;
    }
  }
  return image;
}

void BM_ScreenshotPng(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const bool quick = state.range(1) != 0;
  const platform::PixelImage image = GameLikePicture(width, width * 16 / 9);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tarvix_bench_screenshot.png";
  std::string error;
  for (auto _ : state) {
    if (!platform::SavePng(image, file.string(), error, quick)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
  state.counters["bytes"] = ec ? 0.0 : static_cast<double>(bytes);
  std::filesystem::remove(file, ec);
}
BENCHMARK(BM_ScreenshotPng)->ArgNames({"width", "quick"})->Args({540, 1})->Args({540, 0})->Args({1080, 1})->Args({1080, 0})
    ->Unit(benchmark::kMillisecond);

// The encoding alone, in memory: the smallest compression is what the desktop icons take.
void BM_ScreenshotPngEncode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const auto compression = static_cast<platform::PngCompression>(state.range(1));
  const platform::PixelImage image = GameLikePicture(width, width * 16 / 9);
  std::vector<std::uint8_t> png;
  std::string error;
  for (auto _ : state) {
    if (!platform::EncodePng(image.width, image.height, image.rgba, compression, png, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_ScreenshotPngEncode)->ArgNames({"width", "compression"})
    ->ArgsProduct({{540, 1080},
                   {static_cast<int>(platform::PngCompression::Quickest), static_cast<int>(platform::PngCompression::Default),
                    static_cast<int>(platform::PngCompression::Smallest)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
