#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "controller/tarvix.h"

namespace tarvix::app {
namespace {

enum class ArgKind { Number, Word };

struct Verb {
  std::vector<ArgKind> args;
};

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
      {"fill", {{ArgKind::Number, ArgKind::Number, ArgKind::Number, ArgKind::Number}}},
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
  auto fail = [&](const std::string& what) {
    error.message = fileName + ":" + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::vector<std::string> words = Split(line);
    if (words.empty()) continue;
    if (words.size() < 2) return fail("expected \"SECONDS COMMAND ARGS...\"");
    ScriptCommand command;
    command.line = number;
    std::optional<double> time = ParseNumber(words[0]);
    if (!time || *time < 0) return fail("bad time \"" + words[0] + "\"");
    command.time = *time;
    command.verb = words[1];
    auto verb = Verbs().find(command.verb);
    if (verb == Verbs().end()) return fail("unknown command \"" + command.verb + "\"");
    command.args.assign(words.begin() + 2, words.end());
    if (command.args.size() != verb->second.args.size()) {
      return fail(command.verb + " takes " + std::to_string(verb->second.args.size()) + " arguments, not " +
                  std::to_string(command.args.size()));
    }
    for (std::size_t i = 0; i < command.args.size(); ++i) {
      if (verb->second.args[i] != ArgKind::Number) continue;
      std::optional<double> value = ParseNumber(command.args[i]);
      if (!value) return fail("bad number \"" + command.args[i] + "\"");
      command.numbers.push_back(*value);
    }
    if (command.verb == "click") {
      const auto& names = Tarvix::ButtonFieldNames();
      if (std::find(names.begin(), names.end(), command.args[0]) == names.end()) {
        return fail("click needs a button field (playButton, restartButton, homeButton, soundButton, infoButton, "
                    "tutorialButton, resumeButton, homeFromPauseButton), not \"" + command.args[0] + "\"");
      }
    }
    if (command.verb == "drag") {
      const double slot = command.numbers[0];
      if (slot != std::floor(slot) || slot < 0 || slot > 2) return fail("drag needs a block slot 0, 1 or 2");
    }
    if (command.verb == "fill") {
      for (double v : command.numbers) {
        if (v != std::floor(v)) return fail("fill takes whole numbers");
      }
      const int x = static_cast<int>(command.numbers[0]), y = static_cast<int>(command.numbers[1]);
      const int w = static_cast<int>(command.numbers[2]), h = static_cast<int>(command.numbers[3]);
      if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > 10 || y + h > 10) return fail("fill must stay on the 10 x 10 board");
    }
    script.commands.push_back(std::move(command));
  }
  return script;
}

std::optional<Script> LoadScript(const std::filesystem::path& file, ScriptError& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error.message = file.string() + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return ParseScript(buffer.str(), file.string(), error);
}

}  // namespace tarvix::app
