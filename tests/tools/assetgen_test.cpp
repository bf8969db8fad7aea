// The asset generator: its PNG and WAV files are valid and hold what was drawn
// or played, recipe faults name the file and the field, shapes are drawn with
// soft edges, sounds have their exact length and pitch, loops wrap seamlessly,
// and the manifest check finds (and the update fixes) stale file fields.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assetgen/manifest.h"
#include "assetgen/picture.h"
#include "assetgen/recipe.h"
#include "assetgen/sprite.h"
#include "assetgen/synth.h"
#include "assetgen/wav_writer.h"

namespace tarvix {
namespace {

namespace fs = std::filesystem;
using namespace assetgen;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  // The process id in the name keeps test processes running side by side out of each other's
  // files. Within one process the name must be unique: a second live folder of the same name would
  // delete the first one's files.
  explicit TempFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("tarvix_assetgen_" + name + "_" + std::to_string(::getpid()))) {
    // Clears what a run that ended without its destructor may have left under the same name and
    // process id.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The overload that takes an error code reports a failed removal there instead of throwing,
    // since an exception leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would share the path, and whichever of the two died first would remove the folder under
  // the other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Takes a path relative to the folder, makes its parent folders and returns the full path, which
  // the tests later compare with the file named in an error.
  fs::path Write(const std::string& relative, const std::string& text) const {
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read as soon as the path is returned.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Most significant byte first, as PNG stores its numbers: 00 00 01 2C gives 300. Each of the top
// three bytes is widened before its shift, so a high bit never lands in the sign of an int. The
// caller makes sure four bytes follow `at`.
std::uint32_t Big32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Least significant byte first, as WAV stores its numbers, and signed because samples are: 01 80
// is 0x8001, which gives -32767. The header fields read with it are small enough for the sign not
// to matter.
int Little16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

std::uint32_t Little32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

std::string Tag(const std::vector<std::uint8_t>& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Reads back a PNG the encoder wrote, apart from libpng: checks every chunk's CRC,
// joins the IDAT chunks and undoes the row filters.
Picture DecodePng(const std::vector<std::uint8_t>& png) {
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The checks in here are EXPECT and not ASSERT because a function that returns a value cannot
  // use ASSERT. A failed one is recorded and decoding goes on.
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  Picture p;
  std::vector<std::uint8_t> packed;
  std::vector<std::string> order;
  // Starts past the 8 signature bytes. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC, so one with no data takes 12 bytes and a shorter remainder ends the loop.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = Big32(png, at);
    const std::string type = Tag(png, at + 4);
    order.push_back(type);
    // The CRC covers the type and the data but not the length field, hence the start at `at + 4`
    // and the 4 extra bytes.
    const uLong crc = crc32(0L, png.data() + at + 4, length + 4);
    EXPECT_EQ(Big32(png, at + 8 + length), crc) << type;
    if (type == "IHDR") {
      EXPECT_EQ(length, 13u);
      p.width = static_cast<int>(Big32(png, at + 8));
      p.height = static_cast<int>(Big32(png, at + 12));
      EXPECT_EQ(png[at + 16], 8);  // bits per channel
      EXPECT_EQ(png[at + 17], 6);  // RGBA
      EXPECT_EQ(png[at + 20], 0);  // not interlaced
    } else if (type == "IDAT") {
      // The IDAT chunks are slices of one zlib stream, cut at arbitrary places, so they are
      // gathered in file order and unpacked together after the loop.
      packed.insert(packed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  EXPECT_EQ(order.front(), "IHDR");
  EXPECT_EQ(order.back(), "IEND");
  const std::size_t stride = static_cast<std::size_t>(p.width) * 4;
  // Each row is stored with one filter byte in front of its pixels: a picture of 300 by 200
  // unpacks to 1201 * 200 = 240200 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * p.height);
  uLongf rawSize = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &rawSize, packed.data(), packed.size()), Z_OK);
  // `uncompress` takes the room available in `rawSize` and leaves the bytes written there. Too
  // much data already fails the call above; this catches too little.
  EXPECT_EQ(rawSize, raw.size());
  p.rgba.resize(stride * p.height);
  for (int y = 0; y < p.height; ++y) {
    const int filter = raw[y * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      // The neighbours are the same channel of the pixel to the left (a), above (b) and above left
      // (c), taken as 0 outside the picture. They come from the decoded output, so rows must be
      // undone top down and bytes left to right.
      const int a = i >= 4 ? p.rgba[y * stride + i - 4] : 0;
      const int b = y > 0 ? p.rgba[(y - 1) * stride + i] : 0;
      const int c = i >= 4 && y > 0 ? p.rgba[(y - 1) * stride + i - 4] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        // The Paeth filter picks the neighbour nearest to a + b - c, with ties going to a, then b.
        // For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is
        // used.
        const int q = a + b - c, pa = std::abs(q - a), pb = std::abs(q - b), pc = std::abs(q - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      EXPECT_LE(filter, 4);
      // The sum wraps at 256 as the filters require: a stored 250 with a prediction of 10 gives 4.
      p.rgba[y * stride + i] = static_cast<std::uint8_t>(raw[y * (stride + 1) + 1 + i] + predicted);
    }
  }
  return p;
}

// Builds the pixels row by row with four channels each, the order a Picture keeps them in. `byte`
// is a plain function pointer, so a lambda passed here cannot capture anything.
Picture Filled(int width, int height, std::uint8_t (*byte)(int x, int y, int channel)) {
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) p.rgba.push_back(byte(x, y, c));
    }
  }
  return p;
}

TEST(AssetgenTest, PngFileHoldsThePictureAtEveryCompression) {
  struct Case {
    const char* what;
    Picture picture;
  };
  const Case cases[] = {
      {"one pixel", Picture{1, 1, {10, 20, 30, 40}}},
      {"an odd width, alpha from clear to opaque", Filled(7, 5, [](int x, int y, int c) {
         // With x up to 6 and y up to 4 the products reach 216 and 240, so every value fits a byte
         // and the cast loses nothing.
         const int v[] = {x * 36, y * 60, (x * y * 37) % 256, 255 - x * 30};
         return static_cast<std::uint8_t>(v[c]);
       })},
      // Noise does not compress: its data fills several IDAT chunks.
      {"noise", Filled(300, 200, [](int x, int y, int c) {
         // Hashes the index of the byte, so the noise is the same in every run. The unsigned
         // products wrap by definition, and the top 8 bits of the last one are the result.
         std::uint32_t h = static_cast<std::uint32_t>((y * 300 + x) * 4 + c) * 2654435761u;
         h ^= h >> 15;
         return static_cast<std::uint8_t>(h * 2246822519u >> 24);
       })},
  };
  const platform::PngCompression compressions[] = {platform::PngCompression::Quickest,
                                                   platform::PngCompression::Default,
                                                   platform::PngCompression::Smallest};
  for (const Case& c : cases) {
    for (platform::PngCompression compression : compressions) {
      // Names the picture and the setting in any failure below, including those raised inside
      // DecodePng.
      SCOPED_TRACE(std::string(c.what) + ", compression " + std::to_string(static_cast<int>(compression)));
      const Picture out = DecodePng(PngOf(c.picture, compression));
      EXPECT_EQ(out.width, c.picture.width);
      EXPECT_EQ(out.height, c.picture.height);
      // Compression may change the file but never a pixel, so the bytes must match exactly at each
      // setting.
      EXPECT_EQ(out.rgba, c.picture.rgba);
    }
  }
}

TEST(AssetgenTest, TheCompressionChoiceTradesSizeForSpeed) {
  // Smooth art, like a sprite's gradient.
  const Picture art = Filled(256, 256, [](int x, int y, int c) {
    const int v[] = {x, y, (x + y) / 2, 255};
    return static_cast<std::uint8_t>(v[c]);
  });
  const std::size_t quickest = PngOf(art, platform::PngCompression::Quickest).size();
  const std::size_t normal = PngOf(art, platform::PngCompression::Default).size();
  const std::size_t smallest = PngOf(art, platform::PngCompression::Smallest).size();
  EXPECT_LT(normal, quickest);
  // A tie is allowed here, unlike above, because the default setting may already reach the
  // smallest size for a picture.
  EXPECT_LE(smallest, normal);
}

TEST(AssetgenTest, APictureWhoseSizeDoesNotMatchItsPixelsIsRefused) {
  struct Case {
    const char* what;
    Picture picture;
  };
  // A 2 by 2 picture needs 16 bytes, which 15 and 17 miss from either side. In the last case -2 *
  // -2 * 4 is 16 as well, so comparing the product with the byte count would let it through; the
  // sign has to be checked too.
  const Case cases[] = {
      {"no pixels", Picture{}},
      {"a byte short", Picture{2, 2, std::vector<std::uint8_t>(15)}},
      {"a byte over", Picture{2, 2, std::vector<std::uint8_t>(17)}},
      {"a negative width", Picture{-2, -2, std::vector<std::uint8_t>(16)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts out filled so that the check for an empty result shows the encoder clears its output
    // on failure.
    std::vector<std::uint8_t> png = {1, 2, 3};  // what a previous picture left
    std::string error;
    EXPECT_FALSE(platform::EncodePng(c.picture.width, c.picture.height, c.picture.rgba,
                                     platform::PngCompression::Default, png, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(png.empty());
    // The same pictures through the wrapper: it reports the refusal as an exception instead of a
    // return value.
    EXPECT_THROW(PngOf(c.picture), std::runtime_error);
  }
}

TEST(AssetgenTest, WavFileIs16BitPcmWithTheSamples) {
  SoundBuffer sound;
  sound.channels = 2;
  // Interleaved stereo: six samples are three frames, or 12 bytes at 16 bits each.
  sound.samples = {1.0f, -1.0f, 0.5f, -0.5f, 0.0f, 2.0f};
  const std::vector<std::uint8_t> wav = EncodeWav(sound);
  // Stops the test on a wrong size, since the reads below index into the file without checking its
  // end. The header takes 44 bytes.
  ASSERT_EQ(wav.size(), 44u + 12u);
  EXPECT_EQ(Tag(wav, 0), "RIFF");
  // The RIFF size leaves out the tag and the size field itself: 56 - 8 = 48.
  EXPECT_EQ(Little32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Tag(wav, 8), "WAVE");
  EXPECT_EQ(Tag(wav, 12), "fmt ");
  EXPECT_EQ(Little32(wav, 16), 16u);
  EXPECT_EQ(Little16(wav, 20), 1);  // PCM
  EXPECT_EQ(Little16(wav, 22), 2);  // channels
  EXPECT_EQ(Little32(wav, 24), 44100u);
  EXPECT_EQ(Little32(wav, 28), 44100u * 4);  // bytes a second
  EXPECT_EQ(Little16(wav, 32), 4);           // bytes a frame
  EXPECT_EQ(Little16(wav, 34), 16);          // bits a sample
  EXPECT_EQ(Tag(wav, 36), "data");
  EXPECT_EQ(Little32(wav, 40), 12u);
  // Full scale is 32767 on both sides, so -1.0 gives -32767 and not -32768. Half of it is 16383.5,
  // which rounds away from zero to 16384 and -16384.
  const std::vector<int> expected = {32767, -32767, 16384, -16384, 0, 32767};  // the 2.0 is clipped
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Little16(wav, 44 + 2 * i), expected[i]) << i;
}

TEST(AssetgenTest, RecipeFaultsNameTheFileAndTheField) {
  TempFolder dir("faults");
  // Returns the error a recipe is refused with. If the recipe is drawn after all, the test is
  // marked failed and an empty error comes back, so the remaining cases still run.
  auto failure = [&](const fs::path& recipe) -> RecipeError {
    try {
      RenderSprite(recipe, SpriteOptions{dir.Path(), {}});
    } catch (const RecipeError& e) {
      return e;
    }
    ADD_FAILURE() << recipe << " was drawn";
    return RecipeError("", "", "");
  };

  // The first layer is valid and the second has a colour of five digits, so the path must carry
  // the index of the faulty layer, counted from 0.
  const fs::path badColour = dir.Write("sprites/bad_colour.json", R"({"size": [8, 8], "layers": [
    {"type": "circle", "centre": [4, 4], "radius": 3, "fill": "#fff"},
    {"type": "rect", "rect": [0, 0, 8, 8], "fill": "#12345"}]})");
  RecipeError e = failure(badColour);
  EXPECT_EQ(e.File(), badColour.string());
  EXPECT_EQ(e.FieldPath(), "layers[1].fill");
  EXPECT_NE(std::string(e.what()).find(badColour.string() + ": layers[1].fill: "), std::string::npos) << e.what();

  // The misspelt field itself must be named, rather than the `fill` that is absent because of it.
  const fs::path typo = dir.Write("sprites/typo.json", R"({"size": [8, 8], "layers": [
    {"type": "circle", "centre": [4, 4], "radius": 3, "fil": "#fff"}]})");
  e = failure(typo);
  EXPECT_EQ(e.FieldPath(), "layers[0].fil");
  EXPECT_NE(e.Message().find("unknown field"), std::string::npos) << e.what();

  // A fault inside a shared recipe names that file, not the one using it.
  const fs::path partial = dir.Write("partials/part.json", R"({"layers": [
    {"type": "rect", "rect": [0, 0, 4, 4], "fill": {"linear": [0, 0, 0, 4], "stops": ["#fff", "$missing"]}}]})");
  // The shared file is found from the folder given in the options, not from `sprites/`, where the
  // recipe using it lies.
  const fs::path user = dir.Write("sprites/user.json", R"({"size": [8, 8], "layers": [
    {"type": "use", "file": "partials/part.json"}]})");
  e = failure(user);
  EXPECT_EQ(e.File(), partial.string());
  EXPECT_EQ(e.FieldPath(), "layers[0].fill.stops[1]");
  EXPECT_NE(e.Message().find("$missing"), std::string::npos) << e.what();

  // "H4" is the second item of the second note, hence `notes[1][1]`. `failure` draws sprites, so
  // this sound has its own try block.
  const fs::path badNote = dir.Write("sounds/bad_note.json", R"({"length": 0.1, "tracks": [
    {"instrument": {"wave": "sine"}, "notes": [[0, "C4", 0.05], [0.05, "H4", 0.05]]}]})");
  try {
    RenderSound(badNote);
    ADD_FAILURE() << "the sound was made";
  } catch (const RecipeError& fault) {
    EXPECT_EQ(fault.File(), badNote.string());
    EXPECT_EQ(fault.FieldPath(), "tracks[0].notes[1][1]");
  }
}

TEST(AssetgenTest, ShapesHaveSoftEdges) {
  TempFolder dir("shapes");
  const fs::path recipe = dir.Write("sprites/dot.json", R"({"sprite": "a dot", "size": [32, 32], "layers": [
    {"type": "circle", "centre": [16, 16], "radius": 10, "fill": "#ff0000"}]})");
  const SpriteResult r = RenderSprite(recipe, SpriteOptions{dir.Path(), {}});
  EXPECT_EQ(r.name, "a dot");
  ASSERT_EQ(r.picture.width, 32);
  ASSERT_EQ(r.picture.height, 32);
  // Points at the four channel bytes of a pixel. The row width of 32 is fixed here, which is why
  // the size is asserted first.
  auto px = [&](int x, int y) { return &r.picture.rgba[(static_cast<std::size_t>(y) * 32 + x) * 4]; };
  EXPECT_EQ(px(16, 16)[0], 255);
  EXPECT_EQ(px(16, 16)[1], 0);
  EXPECT_EQ(px(16, 16)[3], 255);
  EXPECT_EQ(px(0, 0)[3], 0);
  double covered = 0;
  int partial = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      covered += px(x, y)[3] / 255.0;
      if (px(x, y)[3] > 0 && px(x, y)[3] < 255) {
        ++partial;
        // Softness lives in the alpha alone. Were the colour multiplied by alpha, a half-covered
        // pixel would have a red near 128.
        EXPECT_EQ(px(x, y)[0], 255) << "edge pixels keep the shape's colour";
      }
    }
  }
  // Summing alpha as a share of each pixel gives the area of the circle, pi * 10 * 10 = 314.16. A
  // hard-edged circle could come close as well, so the blended pixels are counted separately.
  EXPECT_NEAR(covered, 3.14159265 * 100, 2.0);
  EXPECT_GT(partial, 30);  // the whole rim is blended, not stair-stepped
}

// Icons are one recipe drawn at many sizes: the art scales with the picture
// (the view stays), so a shape covers the same share of every size.
TEST(AssetgenTest, ADrawingSizeScalesTheWholeView) {
  TempFolder dir("icon");
  const fs::path recipe = dir.Write("sprites/icon.json", R"({"size": [32, 32], "view": [100, 100], "layers": [
    {"type": "rect", "rect": [0, 0, 50, 100], "fill": "#00ff00"}]})");
  // The rectangle's edge at 50 of 100 falls on column 8, 24 and 256. The tolerance of 1 / px is
  // the share of one column of pixels.
  for (int px : {16, 48, 512}) {
    SCOPED_TRACE(px);
    const SpriteResult r = RenderSprite(recipe, SpriteOptions{dir.Path(), {}, std::make_pair(px, px)});
    ASSERT_EQ(r.picture.width, px);
    ASSERT_EQ(r.picture.height, px);
    double covered = 0;
    for (std::size_t i = 3; i < r.picture.rgba.size(); i += 4) covered += r.picture.rgba[i] / 255.0;
    EXPECT_NEAR(covered / (px * px), 0.5, 1.0 / px) << "the left half, at every size";
  }
  // The bad size comes from the caller and not from the recipe, so the exception is not a
  // RecipeError.
  EXPECT_THROW(RenderSprite(recipe, SpriteOptions{dir.Path(), {}, std::make_pair(0, 16)}), std::invalid_argument);
}

// Counts steps from below zero to zero or above, which a sine makes once a cycle, between two
// times in seconds. The sample index is taken as the frame index, so the sound must be mono.
// Starting one sample late keeps `i - 1` in range when `from` is 0.
int UpwardCrossings(const SoundBuffer& s, double from, double to) {
  int count = 0;
  for (auto i = static_cast<std::size_t>(from * s.sampleRate) + 1; i < static_cast<std::size_t>(to * s.sampleRate); ++i) {
    if (s.samples[i - 1] < 0 && s.samples[i] >= 0) ++count;
  }
  return count;
}

TEST(AssetgenTest, SoundsHaveTheirLengthAndPitch) {
  TempFolder dir("sounds");
  const fs::path recipe = dir.Write("sounds/Tone.json", R"({"length": 0.25, "peak": 0.5, "tracks": [
    {"instrument": {"wave": "sine", "envelope": {"attack": 0.01, "release": 0.02}}, "notes": [[0, "A4", 0.2]]}]})");
  const SoundResult r = RenderSound(recipe);
  // The recipe has no name in it, so the name comes from the file.
  EXPECT_EQ(r.name, "Tone");
  EXPECT_EQ(r.sound.channels, 1);
  EXPECT_EQ(r.sound.Frames(), 11025u);
  EXPECT_DOUBLE_EQ(ReadSoundRecipeInfo(recipe).seconds, 0.25);
  // The window lies after the 0.01 s attack and inside the 0.2 s note. Depending on the phase at
  // its ends, one crossing more or less may fall in it.
  EXPECT_NEAR(UpwardCrossings(r.sound, 0.05, 0.15), 44, 1);  // 440 Hz over 0.1 s
  float peak = 0;
  for (float v : r.sound.samples) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 0.5f, 1e-4);
  EXPECT_EQ(r.sound.samples.front(), 0.0f);
  // The note and its release are over at 0.22 s, so the sound ends in silence.
  EXPECT_EQ(r.sound.samples.back(), 0.0f);
}

TEST(AssetgenTest, LoopsWrapTheirTailRoundToTheStart) {
  TempFolder dir("loop");
  // The note rings on 0.25 s past the end; the loop plays that at its start.
  const fs::path recipe = dir.Write("sounds/Loop.json", R"({"length": 0.5, "loop": true, "channels": 2, "peak": 0.8, "tracks": [
    {"instrument": {"wave": "sine", "envelope": {"attack": 0.01, "release": 0.05}}, "pan": 0.3,
     "notes": [[0.3, 330, 0.4]]}]})");
  const SoundResult r = RenderSound(recipe);
  ASSERT_EQ(r.sound.channels, 2);
  // The tail is folded into the 0.5 s and does not lengthen the loop.
  ASSERT_EQ(r.sound.Frames(), 22050u);
  const auto& s = r.sound.samples;
  double early = 0, middle = 0;
  // The note starts at 0.3 s and with its release ends at 0.75 s, so the wrapped part fills the
  // first 0.25 s. `2 * i` reads the first channel of each frame.
  for (std::size_t i = 0; i < 0.15 * 44100; ++i) early = std::max(early, static_cast<double>(std::abs(s[2 * i])));
  // The silence runs from 0.25 to 0.3 s; the window keeps 15 ms clear of both ends.
  for (std::size_t i = static_cast<std::size_t>(0.265 * 44100); i < 0.285 * 44100; ++i) {
    middle = std::max(middle, static_cast<double>(std::abs(s[2 * i])));
  }
  EXPECT_GT(early, 0.1) << "the tail comes round";
  EXPECT_LT(middle, 1e-6) << "silence between the tail and the note";
  // The seam: the loop starts near a zero crossing, and its last frame leads into its first.
  for (std::size_t c = 0; c < 2; ++c) {
    // The loop starts 0.2 s into the note, and 330 Hz makes exactly 66 cycles in that time, so the
    // sine is back at zero.
    EXPECT_LT(std::abs(s[c]), 0.02);
    // At 330 Hz and a peak of 0.8 neighbouring samples differ by at most about 0.04, so a larger
    // step between the last frame and the first would be a click.
    EXPECT_LT(std::abs(s[s.size() - 2 + c] - s[c]), 0.08);
  }
}

TEST(AssetgenTest, ManifestCheckFindsAndUpdateFixesFileFields) {
  TempFolder dir("manifest");
  // Empty layers and tracks will do, because the check needs names and lengths but no picture or
  // sound. The sprite's name and its file name differ on purpose: entries are matched by the name,
  // while the image path uses the file name.
  dir.Write("recipes/sprites/sound_on.json", R"({"sprite": "sound on", "size": [4, 4], "layers": []})");
  dir.Write("recipes/sounds/Click.json", R"({"length": 0.123, "tracks": []})");
  const fs::path manifest = dir.Write("manifest.json", R"({
  "sprites": [
    {"name": "sound on", "width": 1, "height": 1, "colour": "#e2e8f0"},
    {"name": "drawn elsewhere", "width": 1, "height": 1}
  ],
  "clips": [{"name": "Click", "length": 0.2}],
  "texts": [{"name": "Values", "file": "values.json"}]
})");
  const Expectations expected = ReadExpectations(dir.Path() / "recipes", "generated");
  std::vector<std::string> problems = CheckManifest(manifest, expected);
  // The missing image, the missing file and the wrong length. The entry without a recipe and the
  // sprite's width of 1 against 4 in the recipe are not reported.
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("sprite \"sound on\": \"image\""), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("generated/sprites/sound_on.png"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("clip \"Click\": \"file\""), std::string::npos) << problems[1];
  EXPECT_NE(problems[2].find("\"length\""), std::string::npos) << problems[2];

  // Returns the number of fields changed, so a second update of a correct manifest gives 0.
  EXPECT_EQ(UpdateManifest(manifest, expected), 3);
  EXPECT_TRUE(CheckManifest(manifest, expected).empty());
  EXPECT_EQ(UpdateManifest(manifest, expected), 0);
  // Read back from disk to show that the update was saved and that fields it does not own, such as
  // the colour, survived.
  const json doc = json::parse(std::ifstream(manifest));
  EXPECT_EQ(doc["sprites"][0]["image"], "generated/sprites/sound_on.png");
  EXPECT_EQ(doc["sprites"][0]["colour"], "#e2e8f0");
  EXPECT_FALSE(doc["sprites"][1].contains("image"));
  EXPECT_EQ(doc["clips"][0]["file"], "generated/sounds/Click.wav");
  EXPECT_DOUBLE_EQ(doc["clips"][0]["length"].get<double>(), 0.123);
  // Texts have a `file` field too, but no recipe makes them, so it stays as written.
  EXPECT_EQ(doc["texts"][0]["file"], "values.json");
}

}  // namespace
}  // namespace tarvix
