#include "platform/sdl/sdl_content_source.h"

#include <SDL.h>

namespace tarvix::platform {

std::string SdlContentSource::Locate(std::string_view relative) const {
  if (root_.empty()) return std::string(relative);
  return root_ + (root_.back() == '/' ? "" : "/") + std::string(relative);
}

std::optional<std::string> SdlContentSource::Read(std::string_view relative, std::string& error) const {
  if (!IsContentPath(relative)) {
    error = std::string(relative) + ": not a path inside the content folder";
    return std::nullopt;
  }
  const std::string where = Locate(relative);
  SDL_RWops* in = SDL_RWFromFile(where.c_str(), "rb");
  if (!in) {
    error = where + ": cannot be read (" + SDL_GetError() + ")";
    return std::nullopt;
  }
  // Read to the end rather than trusting the size: a stream may not know it
  // (SDL_RWsize is -1), and a folder opened as a file reports an absurd one,
  // so nothing is reserved from it. SDL_RWread returns 0 both at the end and on a fault
  // (a folder opens as a file on Linux, then fails to read): only the error
  // text, cleared first, tells them apart.
  std::string bytes;
  SDL_ClearError();
  char chunk[16384];
  for (std::size_t got; (got = SDL_RWread(in, chunk, 1, sizeof chunk)) > 0;) bytes.append(chunk, got);
  const std::string fault = SDL_GetError();
  SDL_RWclose(in);
  if (!fault.empty()) {
    error = where + ": cannot be read (" + fault + ")";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace tarvix::platform
