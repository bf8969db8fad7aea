// How the ad and analytics clients reach the network: one request at a time,
// answered on the frame loop. The host's HTTP client carries it in the program;
// the clients know nothing else of HTTP.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvix::services {

struct ServiceRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::size_t maxBodyBytes = 64 * 1024;  // answers are small: a video description, a collector's reply
};

struct ServiceResponse {
  std::string error;  // empty on success; a status of 400 or more is an error
  long status = 0;
  std::string body;
  bool Ok() const { return error.empty(); }
};

class Transport {
 public:
  virtual ~Transport() = default;
  // `done` runs later on the frame loop, never inside Start.
  virtual void Start(ServiceRequest request, std::function<void(ServiceResponse)> done) = 0;
  // Once a frame, before the clients look at their requests.
  virtual void Poll() {}
};

}  // namespace tarvix::services
