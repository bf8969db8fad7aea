// The preference store on any file content: it loads or keeps the file aside,
// never crashes, and what it saves loads back to the same values.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/storage/preferences.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder for the run, removed when the fuzzer exits.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    // Memory-backed when there is one: every save is flushed to the device.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tarvix-fuzz-prefs-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& Folder() {
  static const ScratchFolder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = Folder();
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  const fs::path file = folder / "preferences.json";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  tarvix::platform::Preferences prefs(file);
  (void)prefs.GetInt("TarvixBestScore");
  (void)prefs.GetFloat("TarvixLoadingBarFillAmount");
  (void)prefs.GetString("TarvixmainJsonDataText");
  if (!prefs.Save()) std::abort();  // the folder is writable: a save must succeed

  // The saved file is the store's own; it loads back whole, with nothing set aside.
  tarvix::platform::Preferences reloaded(file);
  if (reloaded.LoadFailed() || !reloaded.Backup().empty()) std::abort();
  if (!reloaded.Save()) std::abort();
  std::ifstream first(file, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  tarvix::platform::Preferences third(file);
  if (!third.Save()) std::abort();
  std::ifstream second(file, std::ios::binary);
  const std::string savedAgain((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
  if (saved != savedAgain) std::abort();  // loading and saving changes nothing
  return 0;
}
