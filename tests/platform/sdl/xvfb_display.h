// A private X server (Xvfb) for tests of the game in a real X11 window: the
// window manager's part (resizing) is played by X requests, the rest is SDL's
// own X11 driver, as on a player's desktop. The server picks a free display
// number itself, and goes with the fixture.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>  // setenv
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace tarvix::test {

class XvfbDisplay {
 public:
  XvfbDisplay() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("no pipe for Xvfb");
    const std::string fd = std::to_string(fds[1]);
    // Large enough for a 1920-wide window placed anywhere; no TCP, no reset
    // when the last client goes (several windows may come and go).
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2400x2400x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      pid_ = -1;
      throw std::runtime_error("Xvfb cannot start: install it (scripts/install-deps.sh installs xvfb)");
    }
    // The server writes its display number once it takes connections; a busy
    // machine may take a while.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      Stop();
      throw std::runtime_error("Xvfb started but named no display");
    }
    display_ = ":" + number;
    if (const char* old = getenv("DISPLAY")) oldDisplay_ = old;
    if (const char* old = getenv("SDL_VIDEODRIVER")) oldDriver_ = old;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  ~XvfbDisplay() {
    Restore("DISPLAY", oldDisplay_);
    Restore("SDL_VIDEODRIVER", oldDriver_);
    Stop();
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const std::string& Name() const { return display_; }

 private:
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> oldDisplay_, oldDriver_;
};

}  // namespace tarvix::test
