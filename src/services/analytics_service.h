// The shared analytics client: event hits go into the on-disk queue and are
// posted in batches to the collector in the background, with back-off and
// jitter after a failure. Nothing here waits: a frame only starts a request or
// takes its answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "services/hit_queue.h"
#include "controller/service_faces.h"
#include "services/transport.h"

namespace tarvix::platform {
class Preferences;
}

namespace tarvix::services {

// The protocol's public batch address, used only when a tracking id is configured.
inline constexpr const char* kDefaultCollectorUrl = "https://www.google-analytics.com/batch";
inline constexpr std::size_t kQueueCap = 500;
inline constexpr const char* kClientIdKey = "AnalyticsClientId";
inline constexpr const char* kOptOutKey = "AnalyticsOptOut";  // 1: opted out

struct AnalyticsClock {
  std::function<double()> realSeconds;       // monotonic, since launch: when to retry
  std::function<std::int64_t()> wallMillis;  // since the epoch: how long a hit waited, across runs
};

class AnalyticsService : public platform_ext::AnalyticsClient {
 public:
  AnalyticsService(platform::Preferences& preferences, std::filesystem::path queueFile, std::string endpoint,
                   Transport* transport, AnalyticsClock clock, HitQueue::LogFn log);

  // The tracker's settings; hits are accepted from then on.
  void Configure(std::string trackingId, std::optional<std::string> appName);
  bool Configured() const { return configured_; }

  bool AnalyticsDisabled() const override { return optedOut_; }
  void SendEventHit(const std::string& category, const std::string& action, const std::string& label,
                    std::int64_t value) override;

  // Opting out empties the queue and drops the answer of a batch on its way. Kept in the preference store.
  void SetOptedOut(bool optedOut);

  // Once a frame: starts the next batch when one is due.
  void Poll();

  std::size_t Queued() const { return queue_.Size(); }
  std::int64_t Sent() const { return sent_; }
  const std::string& ClientId() const { return clientId_; }
  // Empty when hits have nowhere to go.
  const std::string& Endpoint() const { return endpoint_; }

 private:
  void Delivered(const std::vector<QueuedHit>& batch, const ServiceResponse& response);

  platform::Preferences& preferences_;
  HitQueue queue_;
  std::string settingEndpoint_;
  std::string endpoint_;
  Transport* transport_;
  AnalyticsClock clock_;
  HitQueue::LogFn log_;
  std::mt19937_64 jitter_;
  std::string clientId_;
  std::string trackingId_;
  std::optional<std::string> appName_;
  bool configured_ = false;
  bool optedOut_ = false;
  bool inFlight_ = false;
  bool warnedNoEndpoint_ = false;
  std::uint64_t generation_ = 0;  // changes when the queue is emptied: late answers are then ignored
  int failures_ = 0;
  double nextAttempt_ = 0.0;
  std::int64_t sent_ = 0;
};

}  // namespace tarvix::services
