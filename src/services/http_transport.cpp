// The clients' requests over the host's HTTP client, or over one of their own
// when the host runs none. Answers come back on the frame loop; the answer of a
// request whose transport is gone is dropped.
#include <memory>
#include <set>

#include "platform/engine.h"
#include "platform/net/http_client.h"
#include "services/transport.h"

namespace tarvix::services {
namespace {

// Service requests are small and must never hold the game: short limits.
constexpr platform::HttpLimits kServiceLimits{platform::kConnectTimeoutMs, platform::kLowSpeedBytesPerSecond,
                                              platform::kLowSpeedSeconds, 15000, 64 * 1024, 3};

class HttpTransport : public Transport {
 public:
  explicit HttpTransport(platform::Engine& engine) : engine_(engine) {
    if (!engine.Http()) own_ = std::make_unique<platform::HttpClient>();
  }
  ~HttpTransport() override {
    // Pending answers would reach clients that are gone.
    if (platform::HttpClient* http = Client()) {
      for (const std::uint64_t id : pending_) http->Cancel(id);
    }
  }

  void Start(ServiceRequest request, std::function<void(ServiceResponse)> done) override {
    platform::HttpRequest http;
    http.method = std::move(request.method);
    http.url = std::move(request.url);
    http.headers = std::move(request.headers);
    http.body = std::move(request.body);
    http.limits = kServiceLimits;
    http.limits.maxBodyBytes = request.maxBodyBytes;
    auto id = std::make_shared<std::uint64_t>(0);
    *id = Client()->Start(std::move(http), [this, id, done = std::move(done)](platform::HttpResponse response) {
      pending_.erase(*id);
      ServiceResponse out;
      out.error = std::move(response.error);
      out.status = response.status;
      out.body = response.Text();
      done(std::move(out));
    });
    pending_.insert(*id);
  }

  // Once a frame; only a client of our own needs it, the host polls its own.
  void Poll() override {
    if (own_) own_->Poll();
  }

 private:
  platform::HttpClient* Client() const { return own_ ? own_.get() : engine_.Http(); }

  platform::Engine& engine_;
  std::unique_ptr<platform::HttpClient> own_;
  std::set<std::uint64_t> pending_;
};

}  // namespace

std::unique_ptr<Transport> MakeTransport(platform::Engine& engine) { return std::make_unique<HttpTransport>(engine); }

}  // namespace tarvix::services
