// The entry of the program built without a window (no SDL linked): everything
// but the window runs as in the full program; asking for a window says what to
// use instead.
#include <ostream>

#include "app/replay_runner.h"
#include "app/windowed_runner.h"
#include "platform/content/content_source.h"
#include "platform/program_entry.h"

namespace tarvix::app {

int RunWindowed(const WindowedOptions&, std::ostream&, std::ostream& err) {
  err << "tarvix: this build has no window; run with --headless, or use the windowed program\n";
  return 1;
}

int RunReplayWindowed(const WindowedOptions&, std::ostream&, std::ostream& err) {
  err << "tarvix: this build has no window; watch a replay to its end with --headless --replay FILE --dump OUT\n";
  return 1;
}

}  // namespace tarvix::app

namespace tarvix::platform {

// A build with no window runs on the desktop: the per-user data folder is the
// default, and there is no activity to tell about the back key.
std::string PlatformDataFolder() { return {}; }
void ApplyPlatformHints() {}
std::shared_ptr<const ContentSource> PlatformContentSource(const std::string& root) {
  return std::make_shared<FolderContentSource>(root);
}

}  // namespace tarvix::platform

int main(int argc, char* argv[]) { return tarvix::platform::ProgramMain(argc, argv); }
