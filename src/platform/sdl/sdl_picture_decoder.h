// Picture files decoded into the layout the window draws from fastest (its own,
// with alpha only when some pixel is see-through), and a worker that decodes
// ahead the pictures a frame hid: they are likely to show in a later one.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/job_runner.h"

#include "platform/sdl/sdl_draw_basics.h"

namespace tarvix::platform {

// The window's pixel layouts: for opaque pictures, and the same with alpha.
struct PixelLayout {
  std::uint32_t opaque = SDL_PIXELFORMAT_RGB888;
  std::uint32_t alpha = SDL_PIXELFORMAT_ARGB8888;
};
// The layouts this renderer copies into its window without converting.
PixelLayout WindowLayout(SDL_Renderer* renderer);

struct DecodedPicture {
  SurfacePtr surface;  // nullptr: a missing or broken file
  bool opaque = false;
};
// The file's picture; from `bytes` when it is held in memory, else read from `path`.
DecodedPicture DecodePicture(const std::string& path, const std::shared_ptr<const std::string>& bytes,
                             PixelLayout layout);

class PictureDecoder {
 public:
  explicit PictureDecoder(PixelLayout layout) : layout_(layout) {}
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  // The picture now: the worker's when it has it (waiting while it is on it),
  // else decoded here and taken off the worker's queue.
  DecodedPicture Decode(const std::string& path, const std::shared_ptr<const std::string>& bytes);
  // Queues the picture for the worker, once.
  void DecodeLater(const std::string& path, const std::shared_ptr<const std::string>& bytes);

 private:
  void Loop();

  const PixelLayout layout_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::map<std::string, std::shared_ptr<const std::string>> bytes_;  // of the queued pictures held in memory
  std::map<std::string, DecodedPicture> done_;
  std::string busy_;
  bool stop_ = false;
  bool started_ = false;  // frame thread only
  Job worker_;  // started with the first picture queued
};

}  // namespace tarvix::platform
