/*
 * Turns script text into a list of checked commands, or into one message naming the file and the
 * line. Each line is stripped of its comment, split at white space, and matched against a table of
 * verbs that gives the number and kind of arguments. Numbers are parsed next, then each verb's own
 * ranges are tested. The first bad line ends the parse with no script, so whoever plays the
 * commands can index their arguments and convert them to int without testing again.
 */
#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "controller/game_record/records_screens.h"
#include "controller/game_view.h"
#include "platform/storage/atomic_file.h"

namespace tarvix::app {
namespace {

enum class ArgKind { Number, Word };

// Pointer positions are world coordinates; the board spans 0..9 and the screen a
// little more. Anything past this is a typo, and would overflow on the way to pixels.
constexpr double kMaxWorld = 1000.0;
constexpr std::size_t kMaxQuoted = 40;

// In each verb of the table the numbers come before any word, so a number has the same index in
// `args` and in `numbers`. Keep that order in a new verb, as the range checks and the player index
// `numbers` directly.
struct Verb {
  std::vector<ArgKind> args;
  std::size_t optional = 0;  // how many of the last arguments may be left out
};

// `fill` lists five arguments with one optional, so it takes 4 or 5; the others take exactly what
// they list.
const std::map<std::string, Verb>& Verbs() {
  static const std::map<std::string, Verb> verbs = {
      {"down", {{ArgKind::Number, ArgKind::Number}}},
      {"move", {{ArgKind::Number, ArgKind::Number}}},
      {"up", {{ArgKind::Number, ArgKind::Number}}},
      {"drag", {{ArgKind::Number, ArgKind::Number, ArgKind::Number}}},
      {"click", {{ArgKind::Word}}},
      {"back", {{}}},
      {"pause", {{}}},
      {"resume", {{}}},
      {"fill", {{ArgKind::Number, ArgKind::Number, ArgKind::Number, ArgKind::Number, ArgKind::Word}, 1}},
      {"dump", {{ArgKind::Word}}},
  };
  return verbs;
}

std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

std::string QuoteWord(const std::string& word) {
  if (word.size() <= kMaxQuoted) return "\"" + word + "\"";
  return "\"" + word.substr(0, kMaxQuoted) + "\"... (" + std::to_string(word.size()) + " characters)";
}

// The whole text must be used up: "12" reads to the end and is taken, "12abc" stops at the "a" and
// is refused. The classic locale keeps the point as the decimal sign whatever the system's
// settings.
std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0.0;
  in >> value;
  if (in.fail() || !in.eof() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<Script> ParseScript(const std::string& text, const std::string& fileName, ScriptError& error) {
  Script script;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Reads `number` by reference, so each message names the line being parsed. Its nullopt converts
  // to the function's own return type.
  auto fail = [&](const std::string& what) {
    error.message = fileName + ":" + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    // A '#' cuts the line wherever it stands, even inside a word, so no argument can contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::vector<std::string> words = Split(line);
    if (words.empty()) continue;
    if (words.size() < 2) return fail("expected \"SECONDS COMMAND ARGS...\"");
    ScriptCommand command;
    command.line = number;
    std::optional<double> time = ParseNumber(words[0]);
    if (!time || *time < 0) return fail("bad time " + QuoteWord(words[0]));
    // Tested while still a double, so a time such as 1e300 is refused before anything computes
    // with it.
    if (*time > kMaxGameSeconds) {
      return fail("time " + QuoteWord(words[0]) + " is past the longest run of " +
                  std::to_string(static_cast<int>(kMaxGameSeconds)) + " s");
    }
    command.time = *time;
    command.verb = words[1];
    auto verb = Verbs().find(command.verb);
    if (verb == Verbs().end()) return fail("unknown command " + QuoteWord(command.verb));
    command.args.assign(words.begin() + 2, words.end());
    // Counting first keeps the indexing below within bounds. For `fill`, most is 5 and least is 5
    // - 1 = 4.
    const std::size_t most = verb->second.args.size(), least = most - verb->second.optional;
    if (command.args.size() < least || command.args.size() > most) {
      const std::string takes = least == most ? std::to_string(most) : std::to_string(least) + " or " + std::to_string(most);
      return fail(command.verb + " takes " + takes + " arguments, not " + std::to_string(command.args.size()));
    }
    for (std::size_t i = 0; i < command.args.size(); ++i) {
      if (verb->second.args[i] != ArgKind::Number) continue;
      std::optional<double> value = ParseNumber(command.args[i]);
      if (!value) return fail("bad number " + QuoteWord(command.args[i]));
      command.numbers.push_back(*value);
    }
    if (command.verb == "click") {
      // The game's own buttons, then those of its records' screens.
      std::vector<std::string_view> names = GameView::ButtonFieldNames();
      const auto& records = record::RecordsScreens::ButtonNames();
      names.insert(names.end(), records.begin(), records.end());
      // A misspelt button name fails here, with the known names listed. Whether the button is
      // there to be pressed is settled only when the command runs.
      if (std::find(names.begin(), names.end(), command.args[0]) == names.end()) {
        std::string list;
        for (std::string_view name : names) list += (list.empty() ? "" : ", ") + std::string(name);
        return fail("click needs a button field (" + list + "), not " + QuoteWord(command.args[0]));
      }
    }
    // Every number is checked against its range while still a double, before
    // any conversion to int or any arithmetic on it.
    const std::vector<double>& n = command.numbers;
    if (command.verb == "down" || command.verb == "move" || command.verb == "up") {
      if (std::abs(n[0]) > kMaxWorld || std::abs(n[1]) > kMaxWorld) {
        return fail(command.verb + " needs world coordinates from -1000 to 1000");
      }
    }
    if (command.verb == "drag") {
      // Comparing with the floor refuses fractions: 1.5 is not 1. Converting an out-of-range
      // double to int is undefined in C++, hence the limits.
      if (n[0] != std::floor(n[0]) || n[0] < 0 || n[0] > 2) return fail("drag needs a block slot 0, 1 or 2");
      if (n[1] != std::floor(n[1]) || n[2] != std::floor(n[2]) || std::abs(n[1]) > kMaxWorld ||
          std::abs(n[2]) > kMaxWorld) {
        return fail("drag needs whole-number cells from -1000 to 1000");
      }
    }
    if (command.verb == "fill") {
      for (double v : n) {
        if (v != std::floor(v)) return fail("fill takes whole numbers");
      }
      // The numbers are x, y, width and height. `8 0 2 1` fits, as 8 + 2 = 10; `8 0 3 1` reaches
      // 11 and is refused.
      const bool onBoard = n[0] >= 0 && n[1] >= 0 && n[2] >= 1 && n[3] >= 1 && n[0] + n[2] <= 10 && n[1] + n[3] <= 10;
      if (!onBoard) return fail("fill must stay on the 10 x 10 board");
    }
    script.commands.push_back(std::move(command));
  }
  return script;
}

std::optional<Script> LoadScript(const std::filesystem::path& file, ScriptError& error) {
  // With an error code the folder test does not throw; a path that cannot be looked at goes on to
  // the read, which reports it.
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    error.message = file.string() + ": is a folder, not a script file";
    return std::nullopt;
  }
  // Only regular files: a pipe or a device could block or never end.
  const std::optional<std::string> text = platform::ReadWholeFile(file);
  if (!text) {
    error.message = file.string() + ": cannot be read as a script file";
    return std::nullopt;
  }
  return ParseScript(*text, file.string(), error);
}

}  // namespace tarvix::app
