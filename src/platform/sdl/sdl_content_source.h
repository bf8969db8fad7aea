// Content files read through SDL's file streams. On Android a relative path
// opens inside the APK's assets, so the content packed there is read with no
// copy to disk; on the desktop it reads a folder like any other source.
#pragma once

#include <string>

#include "platform/content/content_source.h"

namespace tarvix::platform {

class SdlContentSource : public ContentSource {
 public:
  // `root` is the folder the paths start from; empty for the APK's assets root.
  explicit SdlContentSource(std::string root) : root_(std::move(root)) {}

  std::optional<std::string> Read(std::string_view relative, std::string& error) const override;
  std::string Locate(std::string_view relative) const override;

 private:
  std::string root_;
};

}  // namespace tarvix::platform
