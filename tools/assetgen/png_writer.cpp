/*
 * Turns an RGBA pixel buffer into a complete PNG byte stream in memory, and separately puts bytes
 * on disk by way of a temporary file. Encoding goes row by row: five filtered versions of a row
 * are tried and the cheapest is kept behind its filter number. The filtered image is then
 * compressed in one go with zlib and wrapped in chunks. No state is kept between calls.
 */
#include "assetgen/png_writer.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace tarvix::assetgen {

namespace {

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The length field counts the data alone, while the checksum also covers the four type bytes, so
// start is taken after the length has been written.
void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  PutBig32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
  PutBig32(out, static_cast<std::uint32_t>(crc));
}

// Returns the neighbour closest to a + b - c; ties go to a, then b, an order PNG decoders share.
// With a = 10, b = 20, c = 12, p is 18, the distances are 8, 2 and 6, and b is returned.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Picture& picture, int compressionLevel) {
  const int w = picture.width, h = picture.height;
  if (w <= 0 || h <= 0 || picture.rgba.size() != static_cast<std::size_t>(w) * h * 4) {
    throw std::invalid_argument("EncodePng: the picture's size does not match its pixels");
  }
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> filtered;
  filtered.reserve((stride + 1) * h);
  std::array<std::vector<std::uint8_t>, 5> trial;
  for (auto& t : trial) t.resize(stride);
  const std::vector<std::uint8_t> zeros(stride, 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = picture.rgba.data() + stride * y;
    // Predictions use the unfiltered bytes, because a decoder has already restored those
    // neighbours when it reaches this one. The row above the first counts as zeros.
    const std::uint8_t* up = y > 0 ? row - stride : zeros.data();
    std::size_t best = 0;
    long bestCost = -1;
    for (std::size_t f = 0; f < 5; ++f) {
      long cost = 0;
      for (std::size_t i = 0; i < stride; ++i) {
        const int a = i >= 4 ? row[i - 4] : 0;
        const int b = up[i];
        const int c = i >= 4 ? up[i - 4] : 0;
        int predicted = 0;
        switch (f) {
          case 1: predicted = a; break;
          case 2: predicted = b; break;
          case 3: predicted = (a + b) / 2; break;
          case 4: predicted = Paeth(a, b, c); break;
          default: break;
        }
        const auto v = static_cast<std::uint8_t>(row[i] - predicted);
        trial[f][i] = v;
        // The byte is weighed as a signed difference, so 255 costs 1, not 255. Small sums tend to
        // compress better.
        cost += v < 128 ? v : 256 - v;
      }
      // The strict comparison keeps the lower filter number on a tie.
      if (bestCost < 0 || cost < bestCost) {
        bestCost = cost;
        best = f;
      }
    }
    filtered.push_back(static_cast<std::uint8_t>(best));
    filtered.insert(filtered.end(), trial[best].begin(), trial[best].end());
  }
  uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), compressionLevel) !=
      Z_OK) {
    throw std::runtime_error("EncodePng: compression failed");
  }
  // The buffer was sized for the worst case; compress2 has put the real length in packedSize.
  packed.resize(packedSize);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, static_cast<std::uint32_t>(w));
  PutBig32(header, static_cast<std::uint32_t>(h));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  PutChunk(out, "IHDR", header.data(), header.size());
  PutChunk(out, "IDAT", packed.data(), packed.size());
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  // Written beside the target and moved into place, so a reader never sees half a file.
  std::filesystem::path temp = file;
  temp += "." + std::to_string(::getpid()) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + temp.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, file);
}

}  // namespace tarvix::assetgen
