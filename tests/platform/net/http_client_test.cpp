// The HTTP client against a real server on 127.0.0.1: outcomes, limits, TLS,
// redirects, and requests awaited by routines whose owners go away.
#include "platform/net/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../app/scenario.h"
#include "../test_engine.h"
#include "test_server.h"

namespace tarvix::platform {
namespace {

using test::TestServer;

// Polls until the request is done, as a frame loop would, letting libcurl wait
// for the network between polls.
HttpResponse Fetch(HttpClient& http, HttpRequest request) {
  // The callback writes into this local by reference, so the function must not return before it
  // has run. That holds because the loop below ends only once a result is there.
  std::optional<HttpResponse> result;
  http.Start(std::move(request), [&](HttpResponse r) { result = std::move(r); });
  // The loop has no bound of its own: a request ends through an answer, an error or one of its
  // limits. A request without working limits would hang the test here.
  while (!result) {
    http.Wait(20);
    http.Poll();
  }
  return *result;
}

// Builds a plain request from a URL and limits and hands it to the overload above. Limits not
// given are the document's own.
HttpResponse Fetch(HttpClient& http, const std::string& url, HttpLimits limits = kDocumentLimits) {
  HttpRequest request;
  request.url = url;
  request.limits = limits;
  return Fetch(http, request);
}

// Short limits, so a test of each limit ends within about a second.
constexpr HttpLimits kShort{1000, 64, 1, 1500, 64 * 1024, 5};
// The document limits with a small body cap (the time limits stay generous, so
// a busy machine does not turn a cut into a time-out).
constexpr HttpLimits kSmallCap{kConnectTimeoutMs, kLowSpeedBytesPerSecond, kLowSpeedSeconds,
                               kDocumentTotalTimeoutMs, 64 * 1024, kMaxRedirects};

// Registers one route for each way a request can end. Several handlers keep a reference to the
// server for Nap and `stopping`, so it must outlive the requests it serves.
void AddFaultRoutes(TestServer& server) {
  httplib::Server& s = server.Routes();
  s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"a\":1}", "application/json"); });
  s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  s.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  s.Get("/trickle", [&server](const httplib::Request&, httplib::Response& res) {
    // httplib calls the provider again for as long as it returns true, so the body arrives at
    // about one byte a second, far under the 64 bytes/s that kShort asks for. Returning false once
    // the server stops ends the response.
    res.set_chunked_content_provider("text/plain", [&server](std::size_t, httplib::DataSink& sink) {
      server.Nap(1.0);
      return !server.stopping && sink.write("x", 1);
    });
  });
  s.Get("/endless", [&server](const httplib::Request&, httplib::Response& res) {
    // Chunked, so no length is announced and the client must count what arrives. Four blocks of 16
    // KiB fill kSmallCap's 65536 bytes exactly, and the fifth goes past it.
    res.set_chunked_content_provider("text/plain", [&server](std::size_t, httplib::DataSink& sink) {
      static const std::string block(16 * 1024, 'x');
      return !server.stopping && sink.write(block.data(), block.size());
    });
  });
  s.Get("/long", [](const httplib::Request&, httplib::Response& res) {
    // One byte past the cap, 65537 in all. Unlike /endless, this body is finite and sent with its
    // length.
    res.set_content(std::string(kSmallCap.maxBodyBytes + 1, 'x'), "text/plain");
  });
  s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // The answer promises 1000 bytes but delivers 12, so the client has a good status and the
    // start of a JSON text that it must not take for a whole one.
    res.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("{\"mainData\":", 12);
      return false;  // the connection drops with the body short of its length
    });
  });
  s.Get("/stall", [&server](const httplib::Request&, httplib::Response& res) {
    // Sends nothing at all for 5 s, well past kShort's limits, so the request ends before there is
    // any status to report. Nap returns early when the server stops, which keeps the join in Stop
    // short.
    server.Nap(5.0);
    res.set_content("late", "text/plain");
  });
  s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  // The number is how many redirects remain: /hop/5 goes 5, 4, 3, 2, 1, 0 and arrives after five,
  // while /hop/6 needs a sixth.
  s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int left = std::stoi(req.matches[1]);
    if (left == 0) return res.set_content("arrived", "text/plain");
    res.set_redirect("/hop/" + std::to_string(left - 1));
  });
}

// Members are destroyed in reverse order, so the client goes away while the server is still up,
// and only then does the server stop and join its thread.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddFaultRoutes(server);
    server.Start();
  }
  TestServer server;
  HttpClient http;
};

TEST_F(HttpClientTest, AnswersAndFaultsEndAsTheyShould) {
  struct Case {
    std::string path;
    HttpLimits limits;
    long status;
    std::string errorHas;  // empty: success
  };
  // Status and error are separate results. A body that is cut, too long or too slow keeps the 200
  // that came with the headers, a redirect chain given up on keeps its last 302, and a request
  // that got no answer has status 0.
  const std::vector<Case> cases = {
      {"/ok", kDocumentLimits, 200, ""},
      {"/missing", kDocumentLimits, 404, "error status 404"},
      {"/broken", kDocumentLimits, 500, "error status 500"},
      {"/trickle", kShort, 200, "Timeout"},
      {"/endless", kSmallCap, 200, "body longer than 65536 bytes"},
      {"/long", kSmallCap, 200, "body longer than 65536 bytes"},
      {"/cut", kDocumentLimits, 200, "Transferred a partial file"},
      {"/stall", kShort, 0, "Timeout"},
      {"/loop", kDocumentLimits, 302, "redirects"},
      {"/hop/5", kDocumentLimits, 200, ""},
      {"/hop/6", kDocumentLimits, 302, "redirects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResponse r = Fetch(http, server.Url(c.path), c.limits);
    EXPECT_EQ(r.status, c.status);
    if (c.errorHas.empty()) {
      EXPECT_TRUE(r.Ok()) << r.error;
      EXPECT_FALSE(r.body.empty());
    } else {
      // Only a part of the message is compared, so the rest of its wording may change without
      // breaking the table.
      EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
      EXPECT_TRUE(r.body.empty()) << "a failed request hands over no partial body";
    }
  }
  EXPECT_EQ(Fetch(http, server.Url("/ok")).Text(), "{\"a\":1}");
  // The history gains one entry for each request started, failed ones included. Redirects add
  // none: /hop/5 counts once though it reaches the server six times. The eleven cases and the
  // extra /ok make twelve.
  EXPECT_EQ(http.History().size(), cases.size() + 1);
  EXPECT_FALSE(http.InFlight());
}

TEST_F(HttpClientTest, TheDocumentCapIsOneMebibyte) {
  server.Routes().Get("/exact", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kDocumentMaxBodyBytes, 'x'), "text/plain");
  });
  // The document's body cap, with time limits a machine busy with builds cannot trip.
  constexpr HttpLimits kDocumentCap{kConnectTimeoutMs, 1, 30, 60000, kDocumentLimits.maxBodyBytes, kMaxRedirects};
  // A body exactly as long as the cap is still accepted. The size is written out as 1 << 20 rather
  // than taken from the constant, so a change to the constant fails here.
  EXPECT_EQ(Fetch(http, server.Url("/exact"), kDocumentCap).body.size(), std::size_t{1} << 20);
  // The sixty-fourth block of 16 KiB lands exactly on 1048576 bytes; the next one crosses the cap.
  const HttpResponse endless = Fetch(http, server.Url("/endless"), kDocumentCap);
  EXPECT_EQ(endless.error, "body longer than 1048576 bytes");
}

// The connect time-out also bounds the wait for the first byte; the low-speed
// window only starts once the answer has begun, so a server that thinks for
// longer than that window before it answers is still heard.
TEST_F(HttpClientTest, TheLowSpeedWindowCountsFromTheFirstByte) {
  server.Routes().Get(R"(/after/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    // The path gives milliseconds and Nap takes seconds, so /after/2500 waits 2.5 s before any
    // byte of the answer is sent.
    server.Nap(std::stoi(req.matches[1]) / 1000.0);
    res.set_content("{\"late\":true}", "application/json");
  });
  HttpLimits quickConnect = kDocumentLimits;
  // Connecting to the loopback is immediate, so in the 2500 ms case this limit can only run out
  // while waiting for the answer.
  quickConnect.connectTimeoutMs = 1000;
  struct Case {
    std::string path;
    HttpLimits limits;
    std::string errorHas;  // empty: success
  };
  const std::vector<Case> cases = {
      {"/after/3000", kDocumentLimits, ""},  // longer than the 2 s window, inside the 5 s connect time-out
      {"/after/2500", quickConnect, "Timeout: no answer within 1000 ms"},
      {"/trickle", kShort, "Timeout: slower than 64 bytes/s for 1 s"},
  };
  // The /trickle case must name the low-speed limit: its 1 s window has to end the request before
  // kShort's total of 1500 ms does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResponse r = Fetch(http, server.Url(c.path), c.limits);
    if (c.errorHas.empty()) {
      EXPECT_TRUE(r.Ok()) << r.error;
      EXPECT_EQ(r.Text(), "{\"late\":true}");
    } else {
      EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
    }
  }
}

TEST_F(HttpClientTest, ProgressTellsTheBytesReceivedAndExpectedOnThePollingThread) {
  constexpr std::size_t kSize = 256 * 1024;
  server.Routes().Get("/paced", [this](const httplib::Request&, httplib::Response& res) {
    // A provider with a known size sends a Content-Length, which is where the expected total comes
    // from. The body goes out as sixteen blocks of 16 KiB with a 10 ms pause before each, so it
    // cannot arrive all at once.
    res.set_content_provider(kSize, "application/octet-stream",
                             [this](std::size_t, std::size_t length, httplib::DataSink& sink) {
                               static const std::string block(16 * 1024, 'b');
                               server.Nap(0.01);
                               return !server.stopping && sink.write(block.data(), std::min(length, block.size()));
                             });
  });
  struct Seen {
    std::uint64_t received, expected;
    std::thread::id thread;
  };
  std::vector<Seen> seen;
  HttpRequest request;
  request.url = server.Url("/paced");
  // The vector is filled without a lock, which is right only while progress is reported on the
  // thread that calls Wait and Poll. The thread id is stored so that the loop below can check
  // this.
  request.progress = [&seen](std::uint64_t received, std::uint64_t expected) {
    seen.push_back({received, expected, std::this_thread::get_id()});
  };
  const HttpResponse r = Fetch(http, request);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(r.body.size(), kSize);
  // With fewer than two reports the comparison of neighbours below would check nothing.
  ASSERT_GE(seen.size(), 2u) << "a paced body is reported as it arrives";
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].expected, kSize);
    EXPECT_LE(seen[i].received, kSize);
    EXPECT_EQ(seen[i].thread, std::this_thread::get_id());
    if (i > 0) {
      // Strictly greater: a report is made only when new bytes have come in, never twice for the
      // same count.
      EXPECT_GT(seen[i].received, seen[i - 1].received);
    }
  }
}

// Bodies are capped as they are held: decoded, however small the compressed
// answer, and without room reserved past the cap while they grow.
TEST_F(HttpClientTest, BodyCapHoldsForCompressedAndUnsizedAnswers) {
  server.Routes().Get("/inflating", [](const httplib::Request& req, httplib::Response& res) {
    // A failed ASSERT only leaves this handler, not the test. Without gzip on offer the body would
    // travel uncompressed, and the case would no longer show that decoded bytes are what count.
    ASSERT_NE(req.get_header_value("Accept-Encoding").find("gzip"), std::string::npos);
    res.set_content(std::string(std::size_t{4} << 20, 'x'), "text/plain");  // sent gzip-encoded, a few KB
  });
  server.Routes().Get("/unsized", [this](const httplib::Request&, httplib::Response& res) {
    // The count must survive from one provider call to the next, after the route handler has
    // returned, so the provider shares ownership of it.
    auto sent = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider("application/octet-stream", [this, sent](std::size_t, httplib::DataSink& sink) {
      static const std::string block(10000, 'u');
      // The equality works because the block size divides the total: 70 blocks of 10000 bytes make
      // 700000. A block size that does not would step over it and never finish. Calling done()
      // ends the chunked body properly, where returning false would break it off.
      if (*sent == 700000) {
        sink.done();
        return true;
      }
      *sent += block.size();
      return !server.stopping && sink.write(block.data(), block.size());
    });
  });
  constexpr HttpLimits kCap{kConnectTimeoutMs, 1, 30, 60000, 1000000, kMaxRedirects};
  EXPECT_EQ(Fetch(http, server.Url("/inflating"), kCap).error, "body longer than 1000000 bytes");
  const HttpResponse unsized = Fetch(http, server.Url("/unsized"), kCap);
  ASSERT_TRUE(unsized.Ok()) << unsized.error;
  EXPECT_EQ(unsized.body.size(), 700000u);
  // The length is not known in advance, so the buffer has to grow. Doubling from 16 KiB, for
  // example, would go from 524288 to 1048576 to hold 700000 bytes, which is more than the cap.
  EXPECT_LE(unsized.body.capacity(), kCap.maxBodyBytes) << "grown past the cap by doubling";
}

// A caller's time limit ends a request that its limits would let run on.
TEST_F(HttpClientTest, ATimeLimitEndsARequestWithinIt) {
  HttpRequest request;
  request.url = server.Url("/trickle");
  request.limits = {kConnectTimeoutMs, 0, 0, 60000, 1024, kMaxRedirects};  // no low-speed check
  // Runs out before the route's first body byte, which is sent after 1 s. The size cap of 1024
  // bytes would take about 17 minutes to reach at that pace.
  request.timeLimitMs = 800;
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse r = Fetch(http, request);
  EXPECT_FALSE(r.Ok());
  EXPECT_TRUE(r.body.empty());
  // Wide enough for a slow machine, yet half of the total limit, so passing still shows that the
  // shorter limit ended the request.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the 60 s total was not the bound";
}

TEST(HttpClient, RefusedAndUnreachableConnectionsAreErrors) {
  // A port that was free a moment ago refuses.
  int refusedPort = 0;
  {
    // The port is bound by Start and released when this scope ends, so the number read from it
    // belongs to no listener afterwards.
    TestServer closed;
    closed.Start();
    refusedPort = closed.Port();
  }
  HttpClient http;
  EXPECT_NE(Fetch(http, "http://127.0.0.1:" + std::to_string(refusedPort) + "/").error, "");

  // A listener whose backlog is full drops new handshakes: only the connect
  // time-out ends the attempt.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which lets the system choose a free one; getsockname reads the choice
  // back further down.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because nothing ever accepts: a blocking connect could hang the test once the
    // queue is full. The sockets stay open until the fetch is over so that the queue stays full.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(s);
  }
  HttpLimits connectOnly = kShort;
  connectOnly.connectTimeoutMs = 300;
  const HttpResponse r = Fetch(http, "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", connectOnly);
  EXPECT_NE(r.error.find("Timeout"), std::string::npos) << r.error;
  for (int s : fillers) ::close(s);
  ::close(listener);
}

TEST(HttpClient, PostsBodyAndHeaders) {
  TestServer server;
  std::string seen;
  server.Routes().Post("/collect", [&](const httplib::Request& req, httplib::Response& res) {
    // Set on the server's thread before the answer goes out, so it is filled in by the time Fetch
    // returns a success.
    seen = req.get_header_value("X-Kind") + " " + req.body;
    res.set_content("ok", "text/plain");
  });
  server.Start();
  HttpClient http;
  HttpRequest request;
  request.method = "POST";
  request.url = server.Url("/collect");
  request.headers = {{"X-Kind", "event"}};
  request.body = "v=1&t=event";
  EXPECT_TRUE(Fetch(http, request).Ok());
  EXPECT_EQ(seen, "event v=1&t=event");

  // Fetch took a copy, so the same request can be sent again with just the method changed. No
  // DELETE route exists here either, and the outcome must be an error.
  request.method = "DELETE";
  EXPECT_NE(Fetch(http, request).error, "");
}

TEST(HttpClient, CertificatesAreVerifiedAndCaFileAddsAnAuthority) {
  test::TempFolder folder;
  ASSERT_TRUE(test::MakeSelfSignedCertificate(folder.Path())) << "the openssl command is needed";
  const std::string cert = (folder.Path() / "cert.pem").string();
  TestServer plain;
  plain.Routes().Get("/doc", [](const httplib::Request&, httplib::Response& res) { res.set_content("plain", "text/plain"); });
  plain.Start();
  TestServer secure(std::make_unique<httplib::SSLServer>(cert.c_str(), (folder.Path() / "key.pem").c_str()), true);
  secure.Routes().Get("/doc", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  // The port is known only after Start, so the plain server has to be running before its URL can
  // be built for the redirect.
  const std::string downgrade = plain.Url("/doc");
  secure.Routes().Get("/down", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(downgrade); });
  secure.Start();

  HttpClient strict;
  const HttpResponse refused = Fetch(strict, secure.Url("/doc"));
  EXPECT_FALSE(refused.Ok()) << "a self-signed certificate is an error";
  EXPECT_TRUE(refused.body.empty());

  // A self-signed certificate is its own authority, so naming it as the CA file is enough for
  // verification to succeed.
  HttpClient trusting(HttpClient::Options{cert, std::nullopt});
  EXPECT_EQ(Fetch(trusting, secure.Url("/doc")).Text(), "secure");
  // The fetch before this one succeeded with the same client, so a failure here comes from the
  // redirect and not from the certificate.
  const HttpResponse down = Fetch(trusting, secure.Url("/down"));
  EXPECT_FALSE(down.Ok()) << "https never redirects to http";
  EXPECT_TRUE(down.body.empty());
}

// A routine that awaits a request, and notes what it got.
struct Fetcher : ComponentOf<Fetcher> {
  static constexpr std::string_view kTypeName = "Fetcher";
  HttpClient* http = nullptr;
  std::string url;
  std::optional<HttpResponse>* out = nullptr;
  void OnStart() override { StartRoutine(Run()); }
  Routine Run() {
    // The routine is suspended here until the answer comes. If its object is destroyed first, it
    // does not resume and the write through `out` never happens.
    HttpResponse r = co_await http->Get(url);
    *out = std::move(r);
  }
};

TEST_F(HttpClientTest, RoutinesAwaitRequestsAndDeadOnesAreCancelled) {
  test::TestEngine t;
  // Requests advance inside the engine's frames, so an awaiting routine goes on during a Step and
  // not during Wait.
  t.engine.AddFramePoller([this] { http.Poll(); });
  std::optional<HttpResponse> got, never;

  SceneObject* a = t.GetScene().CreateObject("a");
  auto& fetcher = *a->AddComponent<Fetcher>();
  // The fields are filled in before the first Step, because the routine reads them as soon as it
  // starts.
  fetcher.http = &http;
  fetcher.url = server.Url("/ok");
  fetcher.out = &got;
  SceneObject* b = t.GetScene().CreateObject("b");
  auto& doomed = *b->AddComponent<Fetcher>();
  doomed.http = &http;
  doomed.url = server.Url("/stall");
  doomed.out = &never;

  t.Step();
  EXPECT_TRUE(http.InFlight());
  // Destroyed while its request to /stall is still waiting, since that route holds its answer back
  // for 5 s.
  t.GetScene().Destroy(b);
  t.Step();
  // Bounded, unlike Fetch: 500 rounds of at most 10 ms waiting, about 5 s, after which the
  // assertion below fails instead of the test hanging.
  for (int i = 0; i < 500 && !got; ++i) {
    http.Wait(10);
    t.Step();
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Text(), "{\"a\":1}");
  EXPECT_FALSE(http.InFlight()) << "the destroyed routine's request was dropped";
  EXPECT_FALSE(never);
}

}  // namespace
}  // namespace tarvix::platform
