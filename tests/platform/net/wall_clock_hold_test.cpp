// The headless runner's virtual clock never runs ahead of the wall clock while
// a request is in flight, so a server's delay costs the game the same time it
// would cost in a window; with nothing in flight frames run as fast as they can.
#include <gtest/gtest.h>

#include <chrono>

#include "../test_engine.h"
#include "platform/net/http_client.h"
#include "test_server.h"

namespace tarvix::platform {
namespace {

TEST(WallClockHold, VirtualTimeKeepsToWallTimeOnlyWhileARequestRuns) {
  test::TestServer server;
  server.Routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    server.Nap(0.4);
    res.set_content("done", "text/plain");
  });
  server.Start();
  test::TestEngine t;
  HttpClient http;
  t.engine.AddFramePoller([&] { http.Poll(); });
  t.backend.HoldToWallClockWhile([&] { return http.InFlight(); });

  bool done = false;
  http.Start(HttpRequest{"GET", server.Url("/slow"), {}, {}, kDocumentLimits, 0, {}}, [&](HttpResponse) { done = true; });
  const auto wallStart = std::chrono::steady_clock::now();
  const double virtualStart = t.backend.Now();
  while (!done) {
    t.Step();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    ASSERT_LE(t.backend.Now() - virtualStart, wall + HeadlessBackend::kFrameStep) << "the clock ran ahead";
  }
  EXPECT_GE(t.backend.Now() - virtualStart, 0.35) << "the server's 0.4 s passed on the game's clock too";

  // Nothing in flight: ten virtual seconds go by without waiting for the wall.
  const auto idleStart = std::chrono::steady_clock::now();
  t.Step(600);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count(), 5.0);
}

}  // namespace
}  // namespace tarvix::platform
