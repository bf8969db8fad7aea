// A real HTTP(S) server on the loopback interface for tests, on a free port,
// answering from its own thread; and a self-signed certificate made with the
// openssl command. Handlers that stall check `stopping` so the server ends fast.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace tarvix::test {

class TestServer {
 public:
  TestServer() : server_(std::make_unique<httplib::Server>()) {}
  explicit TestServer(std::unique_ptr<httplib::Server> server, bool secure = false)
      : server_(std::move(server)), secure_(secure) {}
  ~TestServer() { Stop(); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& Routes() { return *server_; }

  // Binds 127.0.0.1 on a free port and serves from a thread. Connections made
  // before the thread accepts wait in the listen backlog.
  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the accept loop runs would be missed and the join would hang.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    stopping = true;
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Sleeps up to `seconds`, waking early when the server stops.
  void Nap(double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stopping && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::atomic<bool> stopping{false};

 private:
  std::unique_ptr<httplib::Server> server_;
  bool secure_ = false;
  std::thread thread_;
  int port_ = 0;
};

// A self-signed certificate for 127.0.0.1 in `dir` (cert.pem, key.pem).
inline bool MakeSelfSignedCertificate(const std::filesystem::path& dir) {
  const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                              " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                              (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() +
                              "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace tarvix::test
