// The program from its command line: --main-url starts the loader against a
// server, and the state dump shows the loader, the stored keys and the requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../platform/net/test_server.h"
#include "loader_run.h"

namespace tarvix::test {
namespace {

// Starts the real binary in a shell, pointed at a local server, and judges it from outside by its
// output, its exit status and the state file it dumps. RunProgram blocks until the program has
// ended, so the dump can be read as soon as it returns. Error output is merged into the returned
// text, which the assertions print on failure.
std::string RunProgram(const std::string& arguments) {
  const std::string command = std::string(TARVIX_BINARY) + " --headless " + arguments + " 2>&1";
  std::string out;
  FILE* program = popen(command.c_str(), "r");
  if (!program) return "cannot run " + command;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, program)) out += buffer;
  // pclose returns the wait status, where Linux keeps the exit code in the second byte: code 2
  // reads as 512 (2 * 256), while 0 stays 0.
  out += "exit " + std::to_string(pclose(program));
  return out;
}

TEST(CommandLine, MainUrlFetchesTheDocumentAndTheDumpShowsWhatTheLoaderDid) {
  TestServer server;
  const std::string values = R"({"Info": {"Version": 4, "Type": "S"}, "S": {"ScoreValues": 30}})";
  // The handler holds a reference to this string, so it can be filled after Start, as long as that
  // happens before the program runs.
  std::string main;
  server.Routes().Get("/main.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(main, "application/json");
  });
  server.Routes().Get("/values.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(values, "application/json");
  });
  server.Start();
  main = R"({"mainData": {"devGameName": "Tarvix", "gameValuesUrl": ")" + server.Url("/values.json") + R"("}})";

  TempFolder folder;
  const fs::path dump = folder.Path() / "state.json";
  const std::string out = RunProgram("--main-url " + server.Url("/main.json") + " --run-for 3 --data-dir " +
                              (folder.Path() / "data").string() + " --dump " + dump.string());
  ASSERT_NE(out.find("exit 0"), std::string::npos) << out;
  const json state = ReadJsonFile(dump);
  ASSERT_TRUE(state.is_object()) << out;
  // Type "S" selects the block "S", whose ScoreValues is 30.
  EXPECT_EQ(state["points"], 30);
  const json& loader = state.at("loader");
  EXPECT_EQ(loader["storePlatform"], "GooglePlayStore");
  EXPECT_EQ(loader["hasMainJsonData"], true);
  EXPECT_EQ(loader["fillAmount"], 1.0);
  EXPECT_EQ(loader["canvasActive"], false);
  EXPECT_EQ(state.at("prefs")["TarvixmainJsonDataText"], main);
  EXPECT_EQ(state.at("prefs")["TarvixGameValuesVersion"], 4);
  const json& requests = state.at("requests");
  // The order is fixed: the address of the second request is only known from the first document.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["url"], server.Url("/main.json"));
  EXPECT_EQ(requests[0]["status"], 200);
  EXPECT_EQ(requests[1]["bytes"], values.size());
  EXPECT_EQ(requests[1]["error"], "");

  EXPECT_NE(RunProgram("--edition steam --run-for 0").find("exit 512"), std::string::npos) << "a bad edition is refused";
}

}  // namespace
}  // namespace tarvix::test
