// A program run through the shell, as a player or a script would run it: its
// exit code and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tarvix::test {

struct ProgramRun {
  int status = -1;     // the exit code; -1 when it could not run or did not exit
  std::string output;  // what it printed (add " 2>&1" to the command for its errors too)
};

inline ProgramRun RunCommand(const std::string& command) {
  ProgramRun run;
  FILE* program = popen(command.c_str(), "r");
  if (!program) return run;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, program)) run.output.append(buffer, n);
  const int status = pclose(program);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace tarvix::test
