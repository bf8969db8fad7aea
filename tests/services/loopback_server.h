// A real HTTP server on 127.0.0.1 for the ad endpoint and the analytics
// collector: it records what it is sent and answers as the test tells it.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvix::test {

class LoopbackServer {
 public:
  // Port 0: any free port.
  explicit LoopbackServer(int port = 0) {
    auto record = [this](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      targets_.push_back(request.target);
      // A held answer waits until the test releases it (or the server stops).
      released_.wait(lock, [this] { return !hold_ || stopping_; });
      response.status = status.load();
      if (response.status >= 200 && response.status < 300) bodies_.push_back(request.body);
      response.set_content(answer_, "application/json");
    };
    server_.Get(".*", record);
    server_.Post(".*", record);
    port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the accept loop runs would be lost, and the loop would never end.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackServer() { Stop(); }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::atomic<int> status{200};
  void SetAnswer(std::string body) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(body);
  }
  void Hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    released_.notify_all();
  }

  // The bodies of the requests that were answered with success, in order.
  std::vector<std::string> Bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  // The targets (path and query) of every request received.
  std::vector<std::string> Targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }
  std::size_t Requests() const {
    std::lock_guard lock(mutex_);
    return targets_.size();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::vector<std::string> targets_;
  std::vector<std::string> bodies_;
  std::string answer_ = "{}";
  bool hold_ = false;
  bool stopping_ = false;
};

// A port on 127.0.0.1 that nothing listens on: the network is down for whoever uses it.
inline int ClosedPort() {
  LoopbackServer server;
  const int port = server.Port();
  server.Stop();
  return port;
}

}  // namespace tarvix::test
