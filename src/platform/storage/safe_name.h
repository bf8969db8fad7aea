// Names that come from the network and become part of a path or a key are
// checked first: a plain name, no folder steps, no control characters.
#pragma once

#include <string_view>

namespace tarvix::platform {

inline bool IsSafeName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name == "." || name == ".." || name.front() == '.') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

}  // namespace tarvix::platform
