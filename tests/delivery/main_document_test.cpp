// The main document and the game values over HTTP, through the whole program
// against a real server on 127.0.0.1: what a first run caches, what a later run
// starts from, and every way a server can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../platform/net/test_server.h"
#include "loader_run.h"

namespace tarvix::test {
namespace {

// The pieces are joined as they are, without JSON escaping, so neither argument may hold a quote
// or a backslash. An empty valuesUrl gives a document that leads to no second request, which the
// tests counting requests rely on.
std::string MainDocument(const std::string& valuesUrl, const std::string& name = "Tarvix") {
  return R"({"mainData": {"devGameName": ")" + name + R"(", "gameTitle": "Tarvix", "gameValuesUrl": ")" + valuesUrl +
         R"("}})";
}

// Info.Type names the section beside it whose ScoreValues apply. Its 25 differs from the local 10,
// so the game's points show which values are in force, and Version 7 is the number expected in the
// preferences afterwards.
const std::string kValuesV7 = R"({"Info": {"Version": 7, "Type": "Hard"}, "Hard": {"ScoreValues": 25}})";

TEST(MainDocument, AFirstRunCachesWhatItGetsAndALaterRunStartsFromItOffline) {
  TempFolder folder;
  const fs::path data = folder.Path();
  // Declared outside the block because the offline half still compares against it after the server
  // is gone.
  std::string mainText;
  {
    TestServer server;
    // The text is captured by reference: it is still empty here and is read only when a request
    // arrives.
    server.Routes().Get("/main.json", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(mainText, "application/json");
    });
    // The values arrive after the game's one-second head start: they apply to the running game.
    server.Routes().Get("/values.json", [&](const httplib::Request&, httplib::Response& res) {
      server.Nap(1.3);
      res.set_content(kValuesV7, "application/json");
    });
    server.Start();
    // The address holds the server's port, so the document is written after Start, and before the
    // loader exists to ask for it.
    mainText = MainDocument(server.Url("/values.json"));

    app::HostOptions options;
    options.mainUrl = server.Url("/main.json");
    // Declared after the server in the same block, so this run ends before the server does, and
    // both are gone before the second run opens the same folder.
    LoaderRun run(data, options);
    ASSERT_TRUE(run.RunUntil([&] { return run.Game() && run.Game()->session.blocksSpawned; }));
    EXPECT_EQ(run.Game()->points, 10) << "the board is dealt with the local values";
    ASSERT_TRUE(run.RunUntil([&] { return run.Game()->points == 25; }, 5.0)) << "the download applies mid-game";
    EXPECT_TRUE(run.Loader()->mainJsonData.has_value());
    ASSERT_TRUE(run.RunUntil([&] { return run.AtHome(); }));
    EXPECT_EQ(run.Loader()->loadingBarFillTargetAmount, 1.0f);
    EXPECT_EQ(run.host->Preferences().GetString("TarvixmainJsonDataText"), mainText);
    EXPECT_EQ(run.host->Preferences().GetInt("TarvixGameValuesVersion"), 7);
    EXPECT_EQ(platform::ReadWholeFile(data / "TarvixData" / "TarvixGameValues.json"), kValuesV7);
  }
  // The server is gone: the cached document still names the game and its
  // values address; the cached values are of the stored version, so the local
  // values stay in force, and nothing stored changes.
  LoaderRun offline(data);
  // Set by hand before the first frame, since this run was given no options and its main address
  // would otherwise be empty. The request is therefore made and fails, instead of being skipped.
  offline.Loader()->gameMainAssetUrl = "http://127.0.0.1:1/main.json";
  // The home screen can show while a request is still running, so the wait covers both; the checks
  // below then see the state the failed request left.
  ASSERT_TRUE(offline.RunUntil([&] { return offline.AtHome() && !offline.InFlight(); }));
  EXPECT_EQ(offline.Game()->points, 10);
  // Starting from the cached text does not fill mainJsonData; it takes a document downloaded in
  // this run.
  EXPECT_FALSE(offline.Loader()->mainJsonData.has_value());
  EXPECT_EQ(offline.host->Preferences().GetString("TarvixmainJsonDataText"), mainText);
  EXPECT_EQ(offline.host->Preferences().GetInt("TarvixGameValuesVersion"), 7);
  EXPECT_EQ(platform::ReadWholeFile(data / "TarvixData" / "TarvixGameValues.json"), kValuesV7);
}

TEST(MainDocument, TheShippedEmptyAddressMakesNoRequestAndSaysWhy) {
  TempFolder folder;
  LoaderRun run(folder.Path());
  ASSERT_TRUE(run.RunUntil([&] { return run.AtHome(); }));
  EXPECT_TRUE(run.host->Http().History().empty());
  bool said = false;
  // A find result of 0 means that the line begins with these words, so whatever explanation
  // follows them may vary.
  for (const auto& line : run.Engine().GetLog().History()) said |= line.text.find("gameMainAssetUrl is empty") == 0;
  EXPECT_TRUE(said);
}

// The cached text the controller starts from: how long it must be, how long
// the values address must be. Whatever name it gives the controller, the
// loading screen closes on the loader's own progress key.
TEST(MainDocument, CachedTextDecidesTheControllersNamesAndRequests) {
  struct Case {
    std::string cached;
    bool parsed;
    // The exact addresses expected in the request history, in order; an empty list means that no
    // request is made.
    std::vector<std::string> requested;
  };
  // The first four rows stand in pairs on either side of a limit: a text of 10 characters is
  // ignored and one of 11 is parsed; an address of one character is ignored and one of two is
  // requested, even though "ab" leads nowhere.
  const std::vector<Case> cases = {
      {R"({"a":1234})", false, {}},   // 10 characters: ignored
      {R"({"a":12345})", true, {}},   // 11: parsed, and it names no game
      {R"({"mainData": {"devGameName": "Tarvix", "gameValuesUrl": "a"}})", true, {}},
      {R"({"mainData": {"devGameName": "Tarvix", "gameValuesUrl": "ab"}})", true, {"ab"}},
      {R"({"mainData": {"devGameName": ""}})", true, {}},       // empty: the suffixes alone
      {R"({"mainData": {"devGameName": "../up"}})", true, {}},  // refused
      {R"({"mainData": {"devGameName": "Other"}})", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cached);
    TempFolder folder;
    // The text has to be stored before LoaderRun opens the folder, and the temporary is gone by
    // the end of this statement, so two Preferences objects never share the file.
    platform::Preferences(folder.Path() / "preferences.json").SetString("TarvixmainJsonDataText", c.cached);
    LoaderRun run(folder.Path());
    ASSERT_TRUE(run.RunUntil([&] { return run.AtHome() && !run.InFlight(); }));
    bool announced = false;
    // This log line serves as the sign that the cached text was parsed. It is expected even when
    // the document names no game or a refused name.
    for (const auto& line : run.Engine().GetLog().History()) announced |= line.text == "korvel Version";
    EXPECT_EQ(announced, c.parsed);
    std::vector<std::string> urls;
    for (const platform::HttpRecord& r : run.host->Http().History()) urls.push_back(r.url);
    EXPECT_EQ(urls, c.requested);
    EXPECT_EQ(run.Loader()->loadingBarFillTargetAmount, 1.0f);
    // The three keys are the progress key under the loader's own name, under an empty name and
    // under the name from the last row; none may be left in the preferences.
    EXPECT_FALSE(run.host->Preferences().HasKey("TarvixLoadingBarFillAmount"));
    EXPECT_FALSE(run.host->Preferences().HasKey("LoadingBarFillAmount"));
    EXPECT_FALSE(run.host->Preferences().HasKey("OtherLoadingBarFillAmount"));
  }
}

TEST(MainDocument, TheCacheKeyFollowsTheNameOfTheDocumentAfterTheFirstRequest) {
  TempFolder folder;
  TestServer server;
  const std::string text = MainDocument("", "Other");
  server.Routes().Get("/main.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(text, "application/json");
  });
  server.Start();
  app::HostOptions options;
  options.mainUrl = server.Url("/main.json");
  LoaderRun run(folder.Path(), options);
  // No frame runs between this wait and the checks below, so the text must already be stored by
  // the time the new name shows.
  ASSERT_TRUE(run.RunUntil([&] { return run.Loader()->devGameName == "Other"; }));
  platform::Preferences& prefs = run.host->Preferences();
  // The first answer is stored under the name the loader had when it asked, although the document
  // itself says "Other". A later start looks under that same key.
  EXPECT_EQ(prefs.GetString("TarvixmainJsonDataText"), text);
  EXPECT_FALSE(prefs.HasKey("OthermainJsonDataText"));

  run.Loader()->SetupGameDownloaderValues();  // a later request in the same run
  // A request may be listed before it has finished, so the count of two alone would not show that
  // its answer was stored.
  ASSERT_TRUE(run.RunUntil([&] { return run.host->Http().History().size() == 2 && !run.InFlight(); }));
  EXPECT_EQ(prefs.GetString("OthermainJsonDataText"), text);
}

// Every way the main document's server can fail. A player whose device once
// got a good document keeps it, reaches the home screen within 5 s (the clock
// stays with the wall clock while a request runs), and loses nothing stored.
TEST(MainDocument, EveryServerFaultEndsAtTheHomeScreenWithNothingStoredLost) {
  TempFolder certs;
  ASSERT_TRUE(MakeSelfSignedCertificate(certs.Path())) << "the openssl command is needed";
  TestServer server;
  httplib::Server& s = server.Routes();
  s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  s.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // Announces 4000 bytes, sends 20 and returns false, which drops the connection, so the client
    // holds a body shorter than its declared length.
    res.set_content_provider(4000, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write(R"({"mainData": {"devGa)", 20);
      return false;
    });
  });
  s.Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    // Chunked, so no length tells the client when to stop: it has to give up by itself. Checking
    // stopping lets the handler return when the server shuts down.
    res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
      server.Nap(1.0);
      return !server.stopping && sink.write("{", 1);
    });
  });
  s.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
      // Static, so the 64 KiB block is built once and sent again for as long as the client keeps
      // reading.
      static const std::string block(64 * 1024, ' ');
      return !server.stopping && sink.write(block.data(), block.size());
    });
  });
  // The body is captured by copy because the handler runs long after this call has returned.
  const auto serve = [&](const char* path, std::string body) {
    s.Get(path, [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
  };
  serve("/invalid", R"({"mainData": {"devGameName": "Tarvix",)");
  serve("/array", R"([{"mainData": {"devGameName": "Tarvix"}}])");
  serve("/empty-array", "[]");
  serve("/number", "42");
  serve("/null-main", R"({"mainData": null})");
  // Here and in the next two routes the name "Other" sits where it must not be taken from; a
  // loader that took it would fail the devGameName check at the end of the loop.
  serve("/array-main", R"({"mainData": [{"devGameName": "Other"}]})");
  serve("/number-main", R"({"mainData": 5, "devGameName": "Other"})");
  serve("/no-main", R"({"config": {"devGameName": "Other"}})");
  serve("/types", R"({"mainData": {"devGameName": 5, "gameTitle": [1], "gameValuesUrl": 7}})");
  serve("/escape", R"({"mainData": {"devGameName": "../../etc", "gameTitle": "x"}})");
  s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  server.Start();
  TestServer secure(std::make_unique<httplib::SSLServer>((certs.Path() / "cert.pem").c_str(),
                                                         (certs.Path() / "key.pem").c_str()),
                    true);
  // The route would serve a good document, so the certificate is the only thing that can make this
  // case fail.
  secure.Routes().Get("/main.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(MainDocument(""), "application/json");
  });
  secure.Start();
  int closedPort = 0;
  {
    // Starting a server and letting it go yields a port that was just free and now has no
    // listener.
    TestServer closed;
    closed.Start();
    closedPort = closed.Port();
  }

  struct Case {
    std::string name;
    std::string url;
    bool cachedTextReplaced;  // the document is a JSON object, so it is the new configuration
  };
  // The last field is true just where mainData is itself an object, even if its entries have the
  // wrong types or a refused name. Any other shape counts as a failed request and leaves the
  // cached text alone.
  const std::vector<Case> cases = {
      {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort) + "/main.json", false},
      {"404", server.Url("/missing"), false},
      {"500", server.Url("/broken"), false},
      {"body cut short", server.Url("/cut"), false},
      {"1 byte a second", server.Url("/trickle"), false},
      {"endless body", server.Url("/endless"), false},
      {"invalid JSON", server.Url("/invalid"), false},
      {"JSON that is not an object", server.Url("/array"), false},
      {"an empty array", server.Url("/empty-array"), false},
      {"a number", server.Url("/number"), false},
      {"mainData null", server.Url("/null-main"), false},
      {"mainData an array", server.Url("/array-main"), false},
      {"mainData a number", server.Url("/number-main"), false},
      {"no mainData", server.Url("/no-main"), false},
      {"mainData of wrong types", server.Url("/types"), true},
      {"a name that steps out of the data folder", server.Url("/escape"), true},
      {"redirect loop", server.Url("/loop"), false},
      {"self-signed certificate", secure.Url("/main.json"), false},
  };
  // Its values address is empty, so starting from it adds no request and the history must hold the
  // main document's alone.
  const std::string good = MainDocument("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path data = folder.Path();
    {
      platform::Preferences prefs(data / "preferences.json");
      prefs.SetString("TarvixmainJsonDataText", good);
      // The stored numbers are not zero, so a reset to zero would show in the checks after the
      // run.
      prefs.SetInt("TarvixBestScore", 420);
      prefs.SetInt("TarvixSounds", 1);
      prefs.SetInt("TarvixGameValuesVersion", 7);
    }
    WriteTextFile(data / "TarvixData" / "TarvixGameValues.json", kValuesV7);

    app::HostOptions options;
    options.mainUrl = c.url;
    LoaderRun run(data, options);
    ASSERT_TRUE(run.RunUntil([&] { return run.AtHome(); }, 5.0)) << "at " << run.Time() << " s";
    EXPECT_LT(run.Time(), 5.0);
    EXPECT_FALSE(run.InFlight());
    // One record for each fault: the redirect loop counts as a single request, and no failure is
    // followed by another try.
    ASSERT_EQ(run.host->Http().History().size(), 1u);
    EXPECT_EQ(run.Loader()->mainJsonData.has_value(), c.cachedTextReplaced);
    platform::Preferences& prefs = run.host->Preferences();
    // Compares two truths: the stored text must still be the good one exactly when the case does
    // not replace it.
    EXPECT_EQ(prefs.GetString("TarvixmainJsonDataText") == good, !c.cachedTextReplaced);
    EXPECT_EQ(prefs.GetInt("TarvixBestScore"), 420);
    EXPECT_EQ(prefs.GetInt("TarvixSounds"), 1);
    EXPECT_EQ(prefs.GetInt("TarvixGameValuesVersion"), 7);
    EXPECT_EQ(platform::ReadWholeFile(data / "TarvixData" / "TarvixGameValues.json"), kValuesV7);
    EXPECT_FALSE(fs::exists(data.parent_path() / "etc")) << "no name from the network leaves the data folder";
    if (!c.cachedTextReplaced) {
      // The failure's three lines, in order, as errors.
      const auto& log = run.Engine().GetLog().History();
      const auto at = std::find_if(log.begin(), log.end(), [](const platform::LogLine& l) { return l.text == "url"; });
      // If no "url" line was logged, at equals end and the distance is 0, so the test stops here
      // before the lines below read past the end.
      ASSERT_GE(std::distance(at, log.end()), 3) << "no failure lines";
      EXPECT_EQ(at->level, platform::LogLevel::Error);
      EXPECT_EQ((at + 1)->text, c.url);
      EXPECT_EQ((at + 2)->text, "Could not load main json data");
    }
    // Checked for each case, but aimed at "../../etc", which is stored as part of the new document
    // yet must not become the loader's name.
    EXPECT_EQ(run.Loader()->devGameName.find('/'), std::string::npos);
    if (!c.cachedTextReplaced) {
      // A failed request re-keys nothing: the loader and the game keep the good document's name.
      EXPECT_EQ(run.Loader()->devGameName, "Tarvix");
      // The game builds its sound key from the name it was given, so this shows that it still
      // reads the setting stored before the run.
      EXPECT_EQ(run.Game()->SoundStringPrefs(), "TarvixSounds");
    }
  }
}

}  // namespace
}  // namespace tarvix::test
