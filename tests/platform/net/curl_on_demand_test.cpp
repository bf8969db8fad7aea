// libcurl stays out of the process until the first request: an HTTP client
// made at start-up loads nothing, and the first request loads the library and
// is served as any other.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/net/http_client.h"
#include "test_server.h"

namespace tarvix::platform {
namespace {

#if defined(TARVIX_CURL_ON_DEMAND) && defined(__linux__)

bool CurlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/libcurl") != std::string::npos) return true;
  }
  return false;
}

// Each test runs in a process of its own (ctest), so nothing else loaded libcurl first.
TEST(CurlOnDemandTest, TheLibraryLoadsAtTheFirstRequestAndServesIt) {
  ASSERT_FALSE(CurlMapped()) << "libcurl is loaded with the program: is it linked again?";
  test::TestServer server;
  server.Routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
  server.Start();
  HttpClient http;
  http.Poll();
  EXPECT_FALSE(CurlMapped()) << "an HTTP client that has made no request needs no library";

  std::optional<HttpResponse> result;
  HttpRequest request;
  request.url = server.Url("/ok");
  request.limits = kDocumentLimits;
  http.Start(request, [&](HttpResponse r) { result = std::move(r); });
  while (!result) {
    http.Wait(20);
    http.Poll();
  }
  EXPECT_TRUE(CurlMapped());
  EXPECT_EQ(result->status, 200) << result->error;
  EXPECT_EQ(result->Text(), "fine");
}

#endif

}  // namespace
}  // namespace tarvix::platform
