// The HTTP client: libcurl's multi interface driven by the frame loop. Poll()
// runs once a frame and never blocks; a finished request resumes the routine
// that awaits it (or runs its callback) on the frame loop. TLS is verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/routine.h"

namespace tarvix::platform {

// Limits of one request; each is enforced by libcurl or by the client itself.
struct HttpLimits {
  // No connection within this: error. The same bound holds from the start of
  // the request to the first byte of the answer (a server that accepts and
  // then says nothing); once the answer has begun, the low-speed window rules.
  long connectTimeoutMs;
  long lowSpeedBytesPerSecond;    // slower than this, on average ...
  long lowSpeedSeconds;           // ... over a window this long, counted from the first byte: error
  long totalTimeoutMs;            // the whole request, from its start to the last byte
  std::size_t maxBodyBytes;       // a longer body, as sent or once decoded, is cut and reported as an error
  int maxRedirects = 5;
};

// A server on a slow mobile link may take seconds to its first byte, which the
// connect time-out allows; a stalled answer ends after the low-speed window.
inline constexpr long kConnectTimeoutMs = 5000;
inline constexpr long kLowSpeedBytesPerSecond = 16;
inline constexpr long kLowSpeedSeconds = 2;
inline constexpr long kDocumentTotalTimeoutMs = 10000;
inline constexpr std::size_t kDocumentMaxBodyBytes = std::size_t{1} << 20;  // 1 MiB
inline constexpr int kMaxRedirects = 5;

// Documents (the main document, the game values): small JSON texts.
inline constexpr HttpLimits kDocumentLimits{kConnectTimeoutMs, kLowSpeedBytesPerSecond, kLowSpeedSeconds,
                                            kDocumentTotalTimeoutMs, kDocumentMaxBodyBytes, kMaxRedirects};

// Bytes of the answer's body received so far, as sent (before any content
// decoding), and the length the server announced (0 when it gave none).
using HttpProgress = std::function<void(std::uint64_t received, std::uint64_t expected)>;

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;            // POST body
  HttpLimits limits = kDocumentLimits;
  // When above 0: the request ends within this many milliseconds of its start
  // whatever its limits (or a limits override) allow; a caller's own deadline.
  long timeLimitMs = 0;
  // Runs on the frame loop, in Poll(), whenever more of the body has arrived.
  HttpProgress progress;
};

struct HttpResponse {
  std::string error;  // empty on success; a status >= 400 is an error ("error status ...")
  long status = 0;
  std::vector<std::uint8_t> body;
  std::string Text() const { return std::string(body.begin(), body.end()); }
  bool Ok() const { return error.empty(); }
};

// One finished request, as the state dump shows it.
struct HttpRecord {
  double time = 0.0;  // the client's clock when it finished
  std::string url;
  long status = 0;
  std::string error;
  std::size_t bytes = 0;
};

class HttpClient {
 public:
  struct Options {
    std::string caFile;  // an extra certificate authority, beside the system's
    // Replaces the limits of every request (tests and benchmarks use short ones).
    std::optional<HttpLimits> limitsOverride;
  };

  class Awaitable;

  explicit HttpClient(Options options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Awaited by a routine: `HttpResponse r = co_await http.Get(url);`. If the
  // routine ends while it waits, the request is cancelled.
  Awaitable Get(std::string url, HttpLimits limits = kDocumentLimits);
  Awaitable Send(HttpRequest request);

  // For code that is not a routine: `done` runs on the frame loop, in Poll().
  // Returns an id for Cancel.
  std::uint64_t Start(HttpRequest request, std::function<void(HttpResponse)> done);
  // Drops a running request; its callback never runs.
  void Cancel(std::uint64_t id);

  // Once a frame: moves transfers on and delivers the finished ones. Never blocks.
  void Poll();
  bool InFlight() const;
  // Waits up to `ms` for network activity (for a host with nothing else to do,
  // such as the headless runner holding its clock to the wall clock).
  void Wait(int ms);

  // The clock that stamps finished requests (the engine's real time).
  void SetClock(std::function<double()> clock);
  // The last finished requests, oldest first, and how many older ones were dropped.
  const std::deque<HttpRecord>& History() const;
  std::size_t DroppedRecords() const;
  static constexpr std::size_t kHistoryLength = 64;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

class HttpClient::Awaitable {
 public:
  Awaitable(std::weak_ptr<Impl> impl, HttpRequest request);
  Awaitable(Awaitable&& other) noexcept;
  Awaitable& operator=(Awaitable&&) = delete;
  ~Awaitable();

  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  HttpResponse await_resume();

 private:
  struct State {
    bool done = false;
    HttpResponse response;
  };
  std::weak_ptr<Impl> impl_;
  HttpRequest request_;
  std::shared_ptr<State> state_;
  std::uint64_t id_ = 0;
};

}  // namespace tarvix::platform
