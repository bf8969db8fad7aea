// Game-over analytics against a real collector on loopback: the hits and their
// fields, delivery after the network or the collector comes back, the opt-out,
// and a queue that outlives a killed program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "loopback_server.h"
#include "service_game.h"
#include "services/measurement_protocol.h"

namespace tarvix::test {
namespace {

using Params = std::map<std::string, std::string>;

// Undoes percent-encoding: "Block%20Game" becomes "Block Game". After an escape, i moves on by 2
// and the loop adds 1, so all three characters are consumed. A '%' with fewer than two characters
// after it is copied as it stands, and '+' is not turned into a space.
std::string Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every hit the collector received, in order, one parameter map a hit.
std::vector<Params> HitsOf(const LoopbackServer& collector) {
  std::vector<Params> hits;
  for (const std::string& body : collector.Bodies()) {
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
      Params p;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '&');) {
        const auto eq = field.find('=');
        // Splitting comes before decoding, so an encoded '&' or '=' inside a value cannot break a
        // field apart. If a hit repeated a name, the last value would win.
        p[field.substr(0, eq)] = Decode(field.substr(eq + 1));
      }
      hits.push_back(p);
    }
  }
  return hits;
}

// It has no analyticsAppName, so the hits carry the game title, "Block Game", as their `an`.
constexpr const char* kMainData = R"({"analyticsTrackingID": "UA-1234-5", "gameTitle": "Block Game"})";

// Leaving `on` out passes no choice, so a choice kept by an earlier run in the same data folder
// still holds; false opts out.
services::ServiceSettings Collector(const std::string& url, std::optional<bool> on = std::nullopt) {
  services::ServiceSettings s;
  s.analyticsEndpoint = url;
  s.analytics = on;
  return s;
}

// A failed ASSERT_NE returns from this function only. The calling test records the failure but
// carries on with its next step.
void Click(ServiceGame& g, std::string_view field) {
  platform::Button* button = g.Game().ButtonField(field);
  ASSERT_NE(button, nullptr) << field;
  EXPECT_TRUE(button->Click()) << field << " is not clickable";
}

TEST(Analytics, ThreeGameOversSendNineHitsInOrderWithTheirFields) {
  LoopbackServer collector;
  ServiceGame g(ServiceGameOptions::With(kMainData, Collector(collector.Url("/batch"))));
  EXPECT_TRUE(g.Game().AnalyticsSetupDone());
  Click(g, "playButton");
  // Game 1: started at 1 s with the board, two blocks placed, score 30.
  for (int i = 0; i < 2; ++i) g.Game().CountPlacedBlock();
  g.Game().session.score = 30;
  g.Game().GameOver();
  // Game 2: from 10.2 s to 90.9 s of real time.
  g.Seconds(10.2 - g.Engine().GetTime().realtimeSinceStartup);
  Click(g, "restartButton");
  // The argument is the time still missing, so the clock ends near 90.9 s however many frames the
  // earlier steps took.
  g.Seconds(90.9 - g.Engine().GetTime().realtimeSinceStartup);
  g.Game().GameOver();
  // Game 3: four blocks, home from the pause screen, three more in the next game.
  Click(g, "restartButton");
  // These four blocks must survive the trip to the home screen. Leaving through the pause screen
  // sends no hits and does not reset the count, so the next game over reports 4 + 3 = 7.
  for (int i = 0; i < 4; ++i) g.Game().CountPlacedBlock();
  g.Backend().Push({platform::InputEventType::AppPause, {}});
  g.Frames(1);
  ASSERT_TRUE(Tarvix::IsOpen(g.Game().PauseScreen())) << "pausing the application during play opens the pause screen";
  Click(g, "homeFromPauseButton");
  Click(g, "playButton");
  for (int i = 0; i < 3; ++i) g.Game().CountPlacedBlock();
  g.Game().session.score = 5;
  g.Game().GameOver();

  ASSERT_TRUE(g.FramesUntilAnswered([&] { return g.Services()->Analytics().Sent() == 9; }));
  const std::vector<Params> hits = HitsOf(collector);
  ASSERT_EQ(hits.size(), 9u);
  const std::string cid = g.Engine().GetPreferences().GetString(services::kClientIdKey);
  EXPECT_TRUE(services::IsUuidV4(cid)) << cid;
  // Three rows for each game over, in sending order. Game 2 lasts 90.9 - 10.2 = 80.7 s and is
  // expected as 80, not rounded up to 81; its score of 0 shows that the 30 from game 1 did not
  // carry over. Game 3 reports 0 s, although blocks from before the visit home still count.
  const struct {
    const char* ec;
    const char* el;
    const char* ev;
  } expected[] = {
      {"Gameplay", "Score", "30"},     {"Session Time", "Session Time", "0"},  {"Blocks Placed", "Blocks Placed", "2"},
      {"Gameplay", "Score", "0"},      {"Session Time", "Session Time", "80"}, {"Blocks Placed", "Blocks Placed", "0"},
      {"Gameplay", "Score", "5"},      {"Session Time", "Session Time", "0"},  {"Blocks Placed", "Blocks Placed", "7"},
  };
  for (std::size_t i = 0; i < hits.size(); ++i) {
    SCOPED_TRACE("hit " + std::to_string(i + 1));
    Params p = hits[i];
    // Must come before p["qt"]: on a missing key, operator[] would insert an empty string and
    // std::stoll would throw on it. The value depends on timing, so it is only checked for being
    // at least 0 and then erased. The comparison of whole maps that follows also catches a missing
    // or an extra parameter.
    ASSERT_EQ(p.count("qt"), 1u);
    EXPECT_GE(std::stoll(p["qt"]), 0);
    p.erase("qt");
    EXPECT_EQ(p, (Params{{"v", "1"}, {"tid", "UA-1234-5"}, {"cid", cid}, {"t", "event"}, {"ec", expected[i].ec},
                         {"ea", "Game Over"}, {"el", expected[i].el}, {"ev", expected[i].ev}, {"an", "Block Game"}}));
  }
  const json dump = g.Dump();
  EXPECT_EQ(dump["analytics"], (json{{"setupDone", true}, {"optedOut", false}, {"queued", 0}, {"sent", 9}}));
}

TEST(Analytics, HitsWaitOutAnOfflineOrFailingCollectorAndArriveOnce) {
  for (const bool offline : {true, false}) {
    SCOPED_TRACE(offline ? "offline" : "collector answers 500");
    // The port is picked before the game exists because the game keeps one url throughout. In the
    // offline round nothing listens there until a collector is started on the same port later in
    // the test.
    const int port = ClosedPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/batch";
    std::unique_ptr<LoopbackServer> collector;
    if (!offline) {
      collector = std::make_unique<LoopbackServer>(port);
      collector->status = 500;
    }
    ServiceGame g(ServiceGameOptions::With(kMainData, Collector(url)));
    services::AnalyticsService& analytics = g.Services()->Analytics();
    g.Game().GameOver();
    const auto attempted = [&] {
      for (const auto& line : g.Engine().GetLog().History()) {
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        // Waiting for this line proves that a delivery was tried and failed; without it, the
        // checks on the queue could pass before anything had been sent.
        if (line.text.rfind("analytics: 3 hits not delivered", 0) == 0) return true;
      }
      return false;
    };
    ASSERT_TRUE(g.FramesUntilAnswered(attempted));
    EXPECT_EQ(analytics.Queued(), 3u);
    EXPECT_EQ(analytics.Sent(), 0);
    g.Game().GameOver();  // made while the collector is away
    if (offline) collector = std::make_unique<LoopbackServer>(port);
    collector->status = 200;
    ASSERT_TRUE(g.FramesUntilAnswered([&] { return analytics.Sent() == 6; }));
    // Leaves time for a repeated send to arrive. A hit delivered twice would then make more than
    // six, since every successful request is recorded.
    g.Seconds(5.0);
    EXPECT_EQ(analytics.Queued(), 0u);
    const std::vector<Params> hits = HitsOf(*collector);
    ASSERT_EQ(hits.size(), 6u) << "each hit arrives once";
    EXPECT_EQ(analytics.Sent(), 6);
    const char* labels[] = {"Score", "Session Time", "Blocks Placed"};
    for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].at("el"), labels[i % 3]) << "in order";
  }
}

TEST(Analytics, OptedOutNothingIsQueuedOrSentAndTheSwitchTurnsItBackOn) {
  LoopbackServer collector;
  collector.status = 500;  // keeps what was sent in the queue
  // All three runs share this folder, which carries the queue and the opt-out from one to the
  // next. Each run sits in its own block so that its game is destroyed before the next one opens
  // the folder.
  TempFolder data;
  {
    ServiceGame g(ServiceGameOptions::With(kMainData, Collector(collector.Url("/batch"))), &data);
    g.Game().GameOver();
    g.Frames(1);
    EXPECT_EQ(g.Services()->Analytics().Queued(), 3u);
  }
  {
    // --analytics off: kept, and the queue left from before is emptied.
    ServiceGame g(ServiceGameOptions::With(kMainData, Collector(collector.Url("/batch"), false)), &data);
    // Requests() counts every request received, including those answered 500, so it shows attempts
    // that Bodies() would leave out.
    const std::size_t before = collector.Requests();
    g.Game().GameOver();
    g.Seconds(3.0);
    const json dump = g.Dump();
    EXPECT_EQ(dump["analytics"]["optedOut"], true);
    EXPECT_EQ(dump["analytics"]["queued"], 0);
    EXPECT_LE(collector.Requests(), before + 1) << "at most the request already on its way";
    EXPECT_EQ(g.Engine().GetPreferences().GetInt(services::kOptOutKey), 1);
  }
  {
    // A later run without the option keeps the choice; the home screen's switch turns it back on.
    ServiceGame g(ServiceGameOptions::With(kMainData, Collector(collector.Url("/batch"))), &data);
    const std::size_t before = collector.Requests();
    g.Game().GameOver();
    g.Seconds(3.0);
    EXPECT_EQ(collector.Requests(), before);
    EXPECT_EQ(g.Services()->Analytics().Queued(), 0u);
    Click(g, "homeButton");
    platform::SceneObject* toggle = nullptr;
    for (std::size_t i = 0; i < g.Game().bindings.homeScreen->ChildCount(); ++i) {
      if (g.Game().bindings.homeScreen->Child(i)->Name() == "AnalyticsSwitch") toggle = g.Game().bindings.homeScreen->Child(i);
    }
    ASSERT_NE(toggle, nullptr);
    const auto* label = toggle->GetComponentInChildren<platform::TextLabel>(true);
    EXPECT_EQ(label->text, "Share stats: off");
    EXPECT_TRUE(toggle->GetComponent<platform::Button>()->Click());
    EXPECT_EQ(label->text, "Share stats: on");
    EXPECT_FALSE(g.Services()->Analytics().AnalyticsDisabled());
    EXPECT_EQ(g.Engine().GetPreferences().GetInt(services::kOptOutKey), 0);
    g.Game().GameOver();
    g.Frames(1);
    // Exactly 3: the game over made while opted out was dropped, not held back for later. The
    // collector still answers 500, so the new hits stay in the queue to be counted.
    EXPECT_EQ(g.Services()->Analytics().Queued(), 3u);
  }
}

TEST(Analytics, AProgramKilledWithHitsQueuedLosesNone) {
  TempFolder data;
  const std::string offline = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/batch";
  const std::filesystem::path queueFile = data.Path() / "analytics_queue.json";
  // fork copies only the calling thread. ClosedPort has already joined its server's thread, and
  // the collector below starts only after the child is gone. The child never leaves its loop, so
  // it runs none of the parent's checks and never destroys its copy of `data`.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The program: a game over while the network is down, then play on until killed.
    ServiceGame g(ServiceGameOptions::With(kMainData, Collector(offline)), &data);
    g.Game().GameOver();
    for (;;) {
      g.Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool queued = false;
  while (!queued && std::chrono::steady_clock::now() < limit) {
    const json file = ReadJsonFile(queueFile);
    queued = file.is_object() && file["hits"].size() == 3;
    if (!queued) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Kill and reap come before the assertions, so a failed check leaves no child running. SIGKILL
  // cannot be caught: no destructor or exit handler gets to save the queue, and whatever the next
  // run delivers must already have been in the file.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(queued) << "the program never wrote its queue";
  ASSERT_TRUE(WIFSIGNALED(status));

  LoopbackServer collector;
  ServiceGame g(ServiceGameOptions::With(kMainData, Collector(collector.Url("/batch"))), &data);
  // This run has no game over of its own, so the three hits can only come from the queue the
  // killed program left.
  ASSERT_TRUE(g.FramesUntilAnswered([&] { return g.Services()->Analytics().Sent() == 3; }));
  const std::vector<Params> hits = HitsOf(collector);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].at("ec"), "Gameplay");
  EXPECT_EQ(hits[2].at("ec"), "Blocks Placed");
}


// The set-up at the end of scene binding: which tracking id and application
// name the hits carry, and when there is no client at all.
TEST(Analytics, TheSetUpTakesItsSettingsFromTheMainDocument) {
  struct Case {
    const char* name;
    std::optional<std::string> mainData;
    std::optional<StorePlatform> edition;
    bool setUp;                      // analyticsSetupDone, and hits are sent
    const char* tid;
    std::optional<std::string> an;   // none: no `an` parameter
  };
  const Case cases[] = {
      {"app name from the document", R"({"analyticsTrackingID": "UA-7", "analyticsAppName": "Named", "gameTitle": "T"})",
       std::nullopt, true, "UA-7", "Named"},
      {"app name falls back to the title", R"({"analyticsTrackingID": "UA-7", "analyticsAppName": "", "gameTitle": "T"})",
       std::nullopt, true, "UA-7", "T"},
      {"no title either: no name", R"({"analyticsTrackingID": "UA-7"})", std::nullopt, true, "UA-7", std::nullopt},
      {"no tracking id: an empty one", R"({"gameTitle": "T"})", std::nullopt, true, "", "T"},
      {"no main document", std::nullopt, std::nullopt, false, "", std::nullopt},
      {"KorvelStore", R"({"analyticsTrackingID": "UA-7"})", StorePlatform::KorvelStore, false, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer collector;
    ServiceGameOptions options = ServiceGameOptions::With(c.mainData, Collector(collector.Url("/batch")));
    options.edition = c.edition;
    ServiceGame g(options);
    EXPECT_EQ(g.Game().AnalyticsSetupDone(), c.setUp);
    // The two cases without analytics differ here: the KorvelStore edition has no "Analytics"
    // object at all, while a missing main document leaves the object in the scene but inactive.
    const platform::SceneObject* object = g.Engine().GetScene().Find("Analytics");
    if (c.edition == StorePlatform::KorvelStore) {
      EXPECT_EQ(object, nullptr);
    } else {
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->ActiveSelf(), c.setUp);
    }
    g.Game().GameOver();
    // Nothing can be waited for when no hit is expected, so two seconds of frames give a stray
    // request the chance to show up.
    if (!c.setUp) {
      g.Seconds(2.0);
      EXPECT_EQ(collector.Requests(), 0u);
      continue;
    }
    ASSERT_TRUE(g.FramesUntilAnswered([&] { return HitsOf(collector).size() == 3; }));
    const Params hit = HitsOf(collector).front();
    EXPECT_EQ(hit.at("tid"), c.tid);
    // Turns a missing `an` into nullopt, so a hit without the parameter is told apart from one
    // that carries an empty name. Testing count first also keeps at() from throwing.
    EXPECT_EQ(hit.count("an") ? std::optional<std::string>(hit.at("an")) : std::nullopt, c.an);
  }
}


// The hits of one game over leave in the same frame: one batch, or one request
// a hit for the single-hit address.
TEST(Analytics, TheBatchAddressTakesTheHitsTogetherTheCollectAddressOneAtATime) {
  // The first entry spells out its pair type so that the second can be a plain braced list. The
  // number is how many request bodies one game over should make: 1 for the batch, 3 for single
  // hits.
  for (const auto& [path, bodies] : {std::pair<const char*, std::size_t>{"/batch", 1}, {"/collect", 3}}) {
    SCOPED_TRACE(path);
    LoopbackServer collector;
    ServiceGame g(ServiceGameOptions::With(kMainData, Collector(collector.Url(path))));
    g.Game().GameOver();
    ASSERT_TRUE(g.FramesUntilAnswered([&] { return g.Services()->Analytics().Sent() == 3; }));
    EXPECT_EQ(collector.Bodies().size(), bodies);
    EXPECT_EQ(HitsOf(collector).size(), 3u);
  }
}

}  // namespace
}  // namespace tarvix::test
