// The game's own content copied into one folder, as a publisher holds it: the
// content folder and, for a build, the art and sound the build generated,
// which the source tree does not hold.
#pragma once

#include <filesystem>

#include "publish/publish.h"

namespace tarvix::test {

inline void CopyGameContent(const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::copy(publish::DefaultContentDir(), to, fs::copy_options::recursive);
  if (const fs::path generated = publish::DefaultGeneratedDir(); !generated.empty()) {
    fs::copy(generated, to, fs::copy_options::recursive);
  }
}

}  // namespace tarvix::test
