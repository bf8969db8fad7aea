// The headless runner's input script: one command a line, "SECONDS COMMAND ARGS...",
// blank lines and '#' comments ignored. Parsing checks every line up front, so a
// bad script runs nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvix::app {

struct ScriptCommand {
  double time = 0.0;
  std::string verb;
  std::vector<std::string> args;
  std::vector<double> numbers;  // the numeric arguments, parsed
  int line = 0;
};

// The longest run a script or --run-for may ask for, in seconds of game clock
// (about 28 hours, six million frames; a minute or two of the headless clock): a
// typo such as 1e300 would otherwise run for ever.
inline constexpr double kMaxGameSeconds = 100000.0;

struct Script {
  std::vector<ScriptCommand> commands;  // in file order
};

struct ScriptError {
  std::string message;  // "FILE:LINE: what is wrong"
};

// Reads and checks a script.
std::optional<Script> ParseScript(const std::string& text, const std::string& fileName, ScriptError& error);
std::optional<Script> LoadScript(const std::filesystem::path& file, ScriptError& error);

// Parses a whole number or a decimal in invariant notation; nullopt when it is not one
// (NaN and infinities are not numbers).
std::optional<double> ParseNumber(const std::string& text);

// A word of bad input as an error message quotes it: long words are cut, so that
// a runaway line does not flood the terminal.
std::string QuoteWord(const std::string& word);

}  // namespace tarvix::app
