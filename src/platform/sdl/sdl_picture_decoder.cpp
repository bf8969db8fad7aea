/*
 * Turns picture files into surfaces in the window's pixel layout, either on the calling thread or
 * ahead of time on one worker. A path moves from queue_ to busy_ to done_, each step under mutex_,
 * and Decode takes it from whichever place it has reached. The decoding itself runs without the
 * lock, so the two threads can decode different pictures at once. The same condition variable
 * wakes the worker for new paths and Decode for finished ones.
 */
#include "platform/sdl/sdl_picture_decoder.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>

namespace tarvix::platform {

PixelLayout WindowLayout(SDL_Renderer* renderer) {
  // Pictures in the window's layout copy without conversion; the renderer must
  // take that layout for textures, else SDL's choice stands.
  PixelLayout layout;
  SDL_Window* window = SDL_RenderGetWindow(renderer);
  const Uint32 windowFormat = window ? SDL_GetWindowPixelFormat(window) : Uint32(SDL_PIXELFORMAT_UNKNOWN);
  // Zeroed first, so if the query fails no format counts as taken and both layouts end up as
  // ARGB8888.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  auto takes = [&info](Uint32 format) {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (info.texture_formats[i] == format) return true;
    }
    return false;
  };
  if (windowFormat == SDL_PIXELFORMAT_BGR888 && takes(SDL_PIXELFORMAT_BGR888) && takes(SDL_PIXELFORMAT_ABGR8888)) {
    layout.opaque = SDL_PIXELFORMAT_BGR888;
    layout.alpha = SDL_PIXELFORMAT_ABGR8888;
  } else if (!takes(SDL_PIXELFORMAT_RGB888)) {
    layout.opaque = SDL_PIXELFORMAT_ARGB8888;
  }
  return layout;
}

DecodedPicture DecodePicture(const std::string& path, const std::shared_ptr<const std::string>& bytes,
                             PixelLayout layout) {
  // The 1 has SDL_image free the stream. The stream only points into the bytes, so they must
  // outlive this call.
  SurfacePtr loaded(bytes ? IMG_Load_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1)
                          : IMG_Load(path.c_str()));
  if (!loaded) return {};
  DecodedPicture out;
  if (loaded->format->format != SDL_PIXELFORMAT_ABGR8888) {
    // Not the usual RGBA file: SDL converts, then the pixels are looked at once more.
    SurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb) return {};
    Uint32 alpha = 0xff;
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
      // The AND stays 0xff only while each alpha is 0xff: a single 0x80 leaves 0x80 or less, and
      // the picture counts as see-through.
      for (int x = 0; x < argb->w; ++x) alpha &= row[x] >> 24;
    }
    out.opaque = alpha == 0xff;
    const Uint32 format = out.opaque ? layout.opaque : layout.alpha;
    out.surface = format == SDL_PIXELFORMAT_ARGB8888 ? std::move(argb)
                                                     : SurfacePtr(SDL_ConvertSurfaceFormat(argb.get(), format, 0));
    return out;
  }
  // An RGBA file, as decoded: one pass swaps red and blue where the window
  // wants them the other way round and finds whether any pixel is see-through.
  const bool swap = layout.alpha == SDL_PIXELFORMAT_ARGB8888;
  Uint32 alpha = 0xff;
  for (int y = 0; y < loaded->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(loaded->pixels) + y * loaded->pitch);
    for (int x = 0; x < loaded->w; ++x) {
      const Uint32 p = row[x];
      alpha &= p >> 24;
      // Alpha and green stay in place while the outer colours trade bytes: 0x80112233 becomes
      // 0x80332211.
      if (swap) row[x] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
    }
  }
  out.opaque = alpha == 0xff;
  const Uint32 relaid = swap ? Uint32(SDL_PIXELFORMAT_ARGB8888) : Uint32(SDL_PIXELFORMAT_ABGR8888);
  const Uint32 format = out.opaque ? layout.opaque : layout.alpha;
  // The same bytes under the format they now hold (the alpha byte of an
  // opaque picture is simply not read).
  const bool sameBytes = format == relaid || (out.opaque && format == (swap ? Uint32(SDL_PIXELFORMAT_RGB888)
                                                                             : Uint32(SDL_PIXELFORMAT_BGR888)));
  // The new surface is labelled with the layout its bytes already have, so a plain copy is enough.
  // Rows are copied one by one because the two pitches may differ.
  SurfacePtr copy(SDL_CreateRGBSurfaceWithFormat(0, loaded->w, loaded->h, 32, sameBytes ? format : relaid));
  if (copy) {
    for (int y = 0; y < loaded->h; ++y) {
      std::memcpy(static_cast<Uint8*>(copy->pixels) + y * copy->pitch,
                  static_cast<const Uint8*>(loaded->pixels) + y * loaded->pitch, std::size_t(loaded->w) * 4);
    }
  }
  if (!copy || sameBytes) {
    out.surface = std::move(copy);
  } else {
    // The layouts WindowLayout returns do not come here; another pair of formats would.
    out.surface.reset(SDL_ConvertSurfaceFormat(copy.get(), format, 0));
  }
  return out;
}

PictureDecoder::~PictureDecoder() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep. Paths still queued are dropped, but a decode under way finishes before Wait returns,
    // as Loop uses these members.
    stop_ = true;
  }
  changed_.notify_all();
  worker_.Wait();
}

DecodedPicture PictureDecoder::Decode(const std::string& path, const std::shared_ptr<const std::string>& bytes) {
  if (started_) {
    // Queued for the worker: take its result, waiting if it is on it now.
    std::unique_lock lock(mutex_);
    // Not begun yet, so waiting would gain nothing: it is withdrawn, which also keeps the worker
    // from decoding it twice, and decoded below.
    if (auto queued = std::find(queue_.begin(), queue_.end(), path); queued != queue_.end()) {
      queue_.erase(queued);
      bytes_.erase(path);
    }
    // Waits only for this path; the worker being busy with another picture does not hold up the
    // caller.
    changed_.wait(lock, [&] { return busy_ != path; });
    if (auto it = done_.find(path); it != done_.end()) {
      // The result is handed over, not kept: asking again for the same path decodes it again.
      DecodedPicture result = std::move(it->second);
      done_.erase(it);
      return result;
    }
  }
  return DecodePicture(path, bytes, layout_);
}

void PictureDecoder::DecodeLater(const std::string& path, const std::shared_ptr<const std::string>& bytes) {
  {
    std::lock_guard lock(mutex_);
    if (busy_ == path || done_.count(path) || std::find(queue_.begin(), queue_.end(), path) != queue_.end()) return;
    queue_.push_back(path);
    // Sharing the bytes keeps them alive until the worker takes them. A path without an entry is
    // read from its file.
    if (bytes) bytes_[path] = bytes;
  }
  if (!started_) {
    started_ = true;
    worker_ = Job::Start([this] { Loop(); }, Job::Kind::Quiet);
  }
  changed_.notify_all();
}

void PictureDecoder::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    // Tested before the queue, so stopping wins over work still waiting.
    if (stop_) return;
    std::string path = std::move(queue_.front());
    queue_.pop_front();
    // Marked busy under the same lock that took it off the queue; otherwise Decode could find the
    // path nowhere and decode it a second time.
    busy_ = path;
    std::shared_ptr<const std::string> bytes;
    if (auto held = bytes_.find(path); held != bytes_.end()) {
      bytes = std::move(held->second);
      bytes_.erase(held);
    }
    lock.unlock();
    DecodedPicture decoded = DecodePicture(path, bytes, layout_);
    lock.lock();
    // Stored before busy_ is cleared, within one lock, so a waiting Decode finds the result when
    // it wakes. A failed decode is stored too, with a null surface.
    done_[path] = std::move(decoded);
    busy_.clear();
    changed_.notify_all();
  }
}

}  // namespace tarvix::platform
