/*
 * Queues event hits on disk and delivers them in batches, one request at a time. SendEventHit only
 * queues; Poll saves the queue and starts a request; Delivered takes the answer and either removes
 * the hits or sets the next retry time. Configure has to come first, since hits made before it are
 * dropped.
 */
#include "services/analytics_service.h"

#include "platform/storage/preferences.h"
#include "services/measurement_protocol.h"

namespace tarvix::services {

// The queue must get its copy of log before log_ is moved from it, which relies on queue_ being
// declared before log_.
AnalyticsService::AnalyticsService(platform::Preferences& preferences, std::filesystem::path queueFile,
                                   std::string endpoint, Transport* transport, AnalyticsClock clock,
                                   HitQueue::LogFn log)
    : preferences_(preferences),
      queue_(std::move(queueFile), kQueueCap, log),
      settingEndpoint_(std::move(endpoint)),
      transport_(transport),
      clock_(std::move(clock)),
      log_(std::move(log)),
      jitter_(std::random_device{}()) {
  optedOut_ = preferences_.GetInt(kOptOutKey) == 1;
  // The queue has already loaded its file, so hits left by an earlier run are cleared here.
  if (optedOut_ && queue_.Size() > 0) queue_.Clear();
  clientId_ = preferences_.GetString(kClientIdKey);
  if (!IsUuidV4(clientId_)) {
    // The operating system's entropy, not the game's seeded generator: two players
    // with the same seed are still two clients.
    std::random_device device;
    auto word = [&device] { return (std::uint64_t{device()} << 32) | device(); };
    clientId_ = UuidV4(word(), word());
    preferences_.SetString(kClientIdKey, clientId_);
  }
}

void AnalyticsService::Configure(std::string trackingId, std::optional<std::string> appName) {
  trackingId_ = std::move(trackingId);
  appName_ = std::move(appName);
  endpoint_ = !settingEndpoint_.empty() ? settingEndpoint_ : (trackingId_.empty() ? "" : kDefaultCollectorUrl);
  configured_ = true;
}

void AnalyticsService::SendEventHit(const std::string& category, const std::string& action, const std::string& label,
                                    std::int64_t value) {
  if (optedOut_ || !configured_) return;
  if (endpoint_.empty()) {
    if (!warnedNoEndpoint_) log_("analytics: no tracking id and no collector endpoint; hits are not kept");
    warnedNoEndpoint_ = true;
    return;
  }
  // The queue time is known only at sending, so it is left out. The 24 bytes reserved below hold
  // "&qt=" and 20 digits, more than the 19 of the largest int64.
  std::string payload = EncodeHit({trackingId_, clientId_, category, action, label, value, appName_});
  // Room for the queue time that is added when it is sent.
  if (payload.size() + 24 > kMaxHitBytes) {
    log_("analytics: a hit of " + std::to_string(payload.size()) + " bytes is larger than a collector accepts");
    return;
  }
  queue_.Push({std::move(payload), clock_.wallMillis()});
}

void AnalyticsService::SetOptedOut(bool optedOut) {
  preferences_.SetInt(kOptOutKey, optedOut ? 1 : 0);
  if (optedOut == optedOut_) return;
  optedOut_ = optedOut;
  if (optedOut) {
    queue_.Clear();
    // The callback of a request already out still carries the old number and returns early, so
    // inFlight_ has to be reset here.
    ++generation_;
    inFlight_ = false;
  }
}

void AnalyticsService::Poll() {
  // Comes before the checks, so new hits are saved even while nothing can be sent.
  queue_.Flush();
  if (optedOut_ || inFlight_ || !transport_ || endpoint_.empty() || queue_.Size() == 0) return;
  if (clock_.realSeconds() < nextAttempt_) return;
  const std::int64_t now = clock_.wallMillis();
  // The single-hit address takes one hit a request; any other takes the batch form.
  const bool single = endpoint_.size() >= 8 && endpoint_.compare(endpoint_.size() - 8, 8, "/collect") == 0;
  std::vector<QueuedHit> batch = queue_.NextBatch(now, single ? 1 : kMaxBatchHits);
  // NextBatch may have just dropped the remaining hits as too old.
  if (batch.empty()) return;
  ServiceRequest request;
  request.method = "POST";
  request.url = endpoint_;
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  // Uses the same now as NextBatch, so the sizes it counted match this body.
  for (const QueuedHit& hit : batch) request.body += WithQueueTime(hit.payload, now - hit.queuedAtMs) + "\n";
  // Set before Start: if the answer came during that call, setting it afterwards would block all
  // later batches.
  inFlight_ = true;
  const std::uint64_t generation = generation_;
  transport_->Start(std::move(request), [this, generation, batch = std::move(batch)](ServiceResponse response) {
    if (generation != generation_) return;  // opted out meanwhile: the queue is gone
    Delivered(batch, response);
  });
}

void AnalyticsService::Delivered(const std::vector<QueuedHit>& batch, const ServiceResponse& response) {
  inFlight_ = false;
  if (response.Ok() && response.status >= 200 && response.status < 300) {
    queue_.RemoveSent(batch);
    sent_ += static_cast<std::int64_t>(batch.size());
    failures_ = 0;
    // Lets the next Poll send at once, so a backlog drains without waiting.
    nextAttempt_ = 0.0;
    return;
  }
  // Any other outcome, a 4xx status included, keeps the hits queued for another try.
  ++failures_;
  const double delay = RetryDelay(failures_, std::uniform_real_distribution<double>(0.0, 1.0)(jitter_));
  nextAttempt_ = clock_.realSeconds() + delay;
  log_("analytics: " + std::to_string(batch.size()) + " hits not delivered (" +
       (response.error.empty() ? "status " + std::to_string(response.status) : response.error) +
       "); next try in " + std::to_string(static_cast<int>(delay + 0.5)) + " s");
}

}  // namespace tarvix::services
