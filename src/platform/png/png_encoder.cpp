#include "platform/png/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <new>

namespace tarvix::platform {

namespace {

struct Output {
  std::vector<std::uint8_t>* bytes = nullptr;
  char error[200] = {};
};

// libpng reports a fault by calling this, which must not return: the message
// is kept and control goes back to the setjmp in Write.
[[noreturn]] void Fail(png_structp png, png_const_charp message) {
  auto* output = static_cast<Output*>(png_get_error_ptr(png));
  std::snprintf(output->error, sizeof output->error, "%s", message);
  png_longjmp(png, 1);
}

// Nothing a picture we hand over can set off is worth printing.
void Ignore(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, std::size_t size) {
  auto* output = static_cast<Output*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    output->bytes->insert(output->bytes->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  // Outside the try: an exception must not cross libpng, and a longjmp must not leave a catch.
  if (!stored) png_error(png, "out of memory");
}

void NoFlush(png_structp) {}

// Holds no object with a destructor: a fault longjmps back into this frame.
bool Write(png_structp png, png_infop info, int width, int height, png_bytepp rows, PngCompression compression) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Larger pieces than libpng's 8 KiB: fewer IDAT chunks and calls for a full screen.
  png_set_compression_buffer_size(png, 64 * 1024);
  switch (compression) {
    case PngCompression::Quickest:
      png_set_compression_level(png, Z_BEST_SPEED);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
      break;
    case PngCompression::Default:
      png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
      break;
    case PngCompression::Smallest:
      png_set_compression_level(png, Z_BEST_COMPRESSION);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
      break;
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool EncodePng(int width, int height, std::span<const std::uint8_t> rgba, PngCompression compression,
               std::vector<std::uint8_t>& png, std::string& error) {
  png.clear();
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    error = "the picture's size does not match its pixels";
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // libpng only reads the rows, though its signature does not say so.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(rgba.data() + y * stride);
  png.reserve(rgba.size() / 4);

  Output output{&png};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, Fail, Ignore);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (!info) {
    png_destroy_write_struct(&writer, nullptr);
    error = "out of memory";
    return false;
  }
  png_set_write_fn(writer, &output, Append, NoFlush);
  const bool written = Write(writer, info, width, height, rows.data(), compression);
  png_destroy_write_struct(&writer, &info);
  if (!written) {
    png.clear();
    error = output.error[0] ? output.error : "libpng could not encode the picture";
  }
  return written;
}

}  // namespace tarvix::platform
