#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

namespace tarvix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A frame loop that stalls (a long load, a suspended window) reads nothing off
// the network meanwhile: no more than this much of a gap between two polls
// counts toward a request's waits, so the stall is not blamed on the server.
constexpr double kMaxCountedGapSeconds = 1.0;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::Impl {
  struct Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpRequest request;
    std::vector<std::uint8_t> body;
    bool overCap = false;
    bool sized = false;  // the body's room was taken from the announced length
    std::function<void(HttpResponse)> done;
    // The client's own clocks, advanced at each poll: the wait for the first
    // byte, then the low-speed window that starts with it.
    Clock::time_point lastPolled = Clock::now();
    bool answered = false;  // a header line or a body byte has arrived
    double waitedSeconds = 0.0;
    double windowSeconds = 0.0;
    curl_off_t windowStartBytes = 0;
    curl_off_t reportedBytes = 0;  // what the progress callback was last told
    std::string failure;           // set when one of the client's own limits ended the request
  };

  Options options;
  CURLM* multi = nullptr;
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
  // Starts at 1, because an Awaitable uses id 0 for a request that was not started.
  std::uint64_t nextId = 1;
  std::function<double()> clock;
  std::deque<HttpRecord> history;
  std::size_t dropped = 0;

  // Bytes of the body as they came off the network, before content decoding.
  static curl_off_t SentBytes(CURL* easy) {
    curl_off_t sent = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &sent) != CURLE_OK) return 0;
    return sent;
  }

  static std::size_t OnHeader(char*, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->answered = true;
    return size * count;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::size_t cap = t->request.limits.maxBodyBytes;
    t->answered = true;
    // A server that sends no length is not stopped by a size header: the cap is
    // counted here, on the decoded body and on the bytes as sent, and
    // returning short makes libcurl end the transfer. A small compressed
    // answer that inflates past the cap is cut as it inflates.
    if (t->body.size() + n > cap || static_cast<std::uint64_t>(SentBytes(t->easy)) > cap) {
      t->overCap = true;
      return 0;
    }
    if (!t->sized) {
      // Growing a large body by doubling copies it over and over on the frame
      // thread; with the announced length (within the cap) it is placed once.
      // The pages themselves are touched as the bytes arrive.
      t->sized = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
        const auto announced = static_cast<std::uint64_t>(length);
        t->body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(announced, cap)));
      }
    }
    const std::size_t needed = t->body.size() + n;
    if (needed > t->body.capacity()) {
      // Grown by doubling, but never past the cap: a body just under the cap
      // must not hold twice its size.
      t->body.reserve(std::min(std::max(needed, t->body.capacity() * 2), cap));
    }
    t->body.insert(t->body.end(), data, data + n);
    return n;
  }

  void Configure(Transfer& t) {
    CURL* e = t.easy;
    const HttpLimits& limits = t.request.limits;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never follow a redirect from https down to plain http.
    const bool secure = t.request.url.rfind("https://", 0) == 0;
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    // libcurl's own low-speed check would count the wait for the first byte as
    // slow transfer; the client counts its window from the first byte instead
    // (CheckLimits).
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.caFile.empty()) {
      // The extra authority goes in the file slot; the system's stay reachable
      // through their folder, so that --ca-file adds rather than replaces.
      curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
      const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
      if (info->capath) curl_easy_setopt(e, CURLOPT_CAPATH, info->capath);
      else curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    for (const auto& [name, value] : t.request.headers) {
      t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
    }
    if (t.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    if (t.request.method == "POST") {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    }
  }

  std::uint64_t Start(HttpRequest request, std::function<void(HttpResponse)> done) {
    auto t = std::make_unique<Transfer>();
    t->id = nextId++;
    if (options.limitsOverride) request.limits = *options.limitsOverride;
    if (request.timeLimitMs > 0) {
      long& total = request.limits.totalTimeoutMs;
      total = total > 0 ? std::min(total, request.timeLimitMs) : request.timeLimitMs;
    }
    t->request = std::move(request);
    t->done = std::move(done);
    t->easy = curl_easy_init();
    // Made with the first request, not with the client: a client that never
    // sends one never needs the HTTP library at all.
    if (t->easy && !multi) multi = curl_multi_init();
    const std::uint64_t id = t->id;
    if (!t->easy || !multi || (t->request.method != "GET" && t->request.method != "POST")) {
      if (t->easy) curl_easy_cleanup(t->easy);
      t->easy = nullptr;
      // Reported on the next poll, like every other outcome.
      failedAtStart.push_back(std::move(t));
      return id;
    }
    Configure(*t);
    curl_multi_add_handle(multi, t->easy);
    transfers.emplace(id, std::move(t));
    return id;
  }
  std::vector<std::unique_ptr<Transfer>> failedAtStart;

  // The header list is freed after the easy handle, which refers to it without a copy. Clearing
  // both pointers makes a second call harmless.
  void Release(Transfer& t) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    curl_slist_free_all(t.headers);
    t.headers = nullptr;
  }

  HttpResponse Finish(Transfer& t, CURLcode code) {
    HttpResponse r;
    if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (!t.failure.empty()) {
      r.error = t.failure;
    } else if (!t.easy) {
      r.error = "cannot start request (method " + t.request.method + ")";
    } else if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
      r.error = "body longer than " + std::to_string(t.request.limits.maxBodyBytes) + " bytes";
    } else if (code != CURLE_OK) {
      r.error = curl_easy_strerror(code);
    } else if (r.status >= 400) {
      r.error = "error status " + std::to_string(r.status);
    }
    // A failed request hands over no partial body: nothing half-received is used.
    if (r.error.empty()) r.body = std::move(t.body);
    Record(t.request.url, r);
    return r;
  }

  void Record(const std::string& url, const HttpResponse& r) {
    history.push_back(HttpRecord{clock ? clock() : 0.0, url, r.status, r.error, r.body.size()});
    // The oldest record makes room for the new one, and dropped counts how many have gone this
    // way.
    if (history.size() > kHistoryLength) {
      history.pop_front();
      ++dropped;
    }
  }

  // The limits libcurl cannot count as the game means them: the wait for the
  // first byte, and the low-speed window from the first byte on. Sets
  // `failure` on a transfer that broke one.
  static void CheckLimits(Transfer& t, Clock::time_point now) {
    const double gap = std::min(std::chrono::duration<double>(now - t.lastPolled).count(), kMaxCountedGapSeconds);
    t.lastPolled = now;
    const HttpLimits& limits = t.request.limits;
    if (!t.answered) {
      t.waitedSeconds += gap;
      if (limits.connectTimeoutMs > 0 && t.waitedSeconds * 1000.0 > static_cast<double>(limits.connectTimeoutMs)) {
        t.failure = "Timeout: no answer within " + std::to_string(limits.connectTimeoutMs) + " ms";
      }
      return;
    }
    if (limits.lowSpeedSeconds <= 0 || limits.lowSpeedBytesPerSecond <= 0) return;
    t.windowSeconds += gap;
    if (t.windowSeconds < static_cast<double>(limits.lowSpeedSeconds)) return;
    const curl_off_t sent = SentBytes(t.easy);
    if (static_cast<double>(sent - t.windowStartBytes) <
        static_cast<double>(limits.lowSpeedBytesPerSecond) * t.windowSeconds) {
      t.failure = "Timeout: slower than " + std::to_string(limits.lowSpeedBytesPerSecond) + " bytes/s for " +
                  std::to_string(limits.lowSpeedSeconds) + " s";
      return;
    }
    t.windowSeconds = 0.0;
    t.windowStartBytes = sent;
  }

  void Poll() {
    using Finished = std::pair<std::function<void(HttpResponse)>, HttpResponse>;
    std::vector<Finished> finished;
    for (auto& t : failedAtStart) finished.emplace_back(std::move(t->done), Finish(*t, CURLE_OK));
    failedAtStart.clear();
    struct Progress {
      std::uint64_t id;
      std::uint64_t received;
      std::uint64_t expected;
    };
    std::vector<Progress> progress;
    if (!transfers.empty()) {
      int running = 0;
      curl_multi_perform(multi, &running);
      auto finish = [&](Transfer& t, CURLcode code) {
        HttpResponse response = Finish(t, code);
        auto node = transfers.extract(t.id);
        Release(*node.mapped());
        finished.emplace_back(std::move(node.mapped()->done), std::move(response));
      };
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        finish(*t, msg->data.result);
      }
      const Clock::time_point now = Clock::now();
      std::vector<Transfer*> broken;
      for (auto& [id, t] : transfers) {
        CheckLimits(*t, now);
        if (!t->failure.empty()) {
          broken.push_back(t.get());
          continue;
        }
        const curl_off_t sent = SentBytes(t->easy);
        if (t->request.progress && sent > t->reportedBytes) {
          t->reportedBytes = sent;
          curl_off_t length = -1;
          curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
          const std::uint64_t expected = length > 0 ? static_cast<std::uint64_t>(length) : 0;
          progress.push_back({id, static_cast<std::uint64_t>(sent), expected});
        }
      }
      for (Transfer* t : broken) finish(*t, CURLE_OK);
    }
    // Callbacks run last: they may start or cancel requests, so a transfer is
    // looked up again before its progress is told.
    for (const Progress& p : progress) {
      auto it = transfers.find(p.id);
      if (it == transfers.end()) continue;
      HttpProgress tell = it->second->request.progress;
      tell(p.received, p.expected);
    }
    for (auto& [done, response] : finished) {
      if (done) done(std::move(response));
    }
  }

  // The callback is destroyed uncalled and no history record is made. An id that has already
  // finished or was never given out matches nothing, so cancelling it does nothing.
  void Cancel(std::uint64_t id) {
    auto it = transfers.find(id);
    if (it != transfers.end()) {
      Release(*it->second);
      transfers.erase(it);
      return;
    }
    std::erase_if(failedAtStart, [id](const auto& t) { return t->id == id; });
  }

  // Easy handles must leave the multi handle before it is cleaned up. Requests still under way end
  // without their callbacks.
  ~Impl() {
    for (auto& [id, t] : transfers) Release(*t);
    transfers.clear();
    if (multi) curl_multi_cleanup(multi);
  }
};

HttpClient::HttpClient(Options options) : impl_(std::make_shared<Impl>()) {
  GlobalInit();
  impl_->options = std::move(options);
}

HttpClient::~HttpClient() = default;

HttpClient::Awaitable HttpClient::Get(std::string url, HttpLimits limits) {
  HttpRequest request;
  request.url = std::move(url);
  request.limits = limits;
  return Awaitable(impl_, std::move(request));
}

HttpClient::Awaitable HttpClient::Send(HttpRequest request) { return Awaitable(impl_, std::move(request)); }

std::uint64_t HttpClient::Start(HttpRequest request, std::function<void(HttpResponse)> done) {
  return impl_->Start(std::move(request), std::move(done));
}

void HttpClient::Cancel(std::uint64_t id) { impl_->Cancel(id); }
void HttpClient::Poll() { impl_->Poll(); }
// Requests that failed to start count too, since their answer is still to be delivered by Poll.
bool HttpClient::InFlight() const { return !impl_->transfers.empty() || !impl_->failedAtStart.empty(); }

void HttpClient::Wait(int ms) {
  // With no transfers there may be no multi handle yet, and there is nothing to wait for. Failed
  // starts need no waiting either; the next Poll reports them.
  if (impl_->transfers.empty()) return;
  curl_multi_poll(impl_->multi, nullptr, 0, std::max(ms, 0), nullptr);
}

void HttpClient::SetClock(std::function<double()> clock) { impl_->clock = std::move(clock); }
const std::deque<HttpRecord>& HttpClient::History() const { return impl_->history; }
std::size_t HttpClient::DroppedRecords() const { return impl_->dropped; }

HttpClient::Awaitable::Awaitable(std::weak_ptr<Impl> impl, HttpRequest request)
    : impl_(std::move(impl)), request_(std::move(request)), state_(std::make_shared<State>()) {}

// Taking the id away from the source keeps its destructor from cancelling the request that now
// belongs here.
HttpClient::Awaitable::Awaitable(Awaitable&& other) noexcept
    : impl_(std::move(other.impl_)),
      request_(std::move(other.request_)),
      state_(std::move(other.state_)),
      id_(std::exchange(other.id_, 0)) {}

HttpClient::Awaitable::~Awaitable() {
  // The awaiting routine ended before its answer: drop the request, so no
  // result is ever delivered to a routine that no longer exists.
  if (id_ != 0 && state_ && !state_->done) {
    if (auto impl = impl_.lock()) impl->Cancel(id_);
  }
}

// The state is shared by the callback and the wait condition, so both stay valid if the Awaitable
// goes first. Since Start never calls back directly, id_ is set before an answer can arrive. With
// the client gone, the state is marked done at once with an error, and the routine resumes instead
// of waiting for good.
void HttpClient::Awaitable::await_suspend(Routine::Handle h) {
  std::shared_ptr<State> state = state_;
  if (auto impl = impl_.lock()) {
    id_ = impl->Start(std::move(request_), [state](HttpResponse r) {
      state->response = std::move(r);
      state->done = true;
    });
  } else {
    state->response.error = "no HTTP client";
    state->done = true;
  }
  WaitUntil{[state] { return state->done; }}.await_suspend(h);
}

// Moves the response out, so it can be taken once.
HttpResponse HttpClient::Awaitable::await_resume() { return std::move(state_->response); }

}  // namespace tarvix::platform
