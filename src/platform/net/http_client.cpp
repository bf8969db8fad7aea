/*
 * Runs HTTP requests without blocking, on one libcurl multi handle that the client's owner drives
 * by calling Poll. Start configures a transfer and hands it to libcurl, Poll moves all transfers
 * forward, turns finished ones into responses and then calls their callbacks, and Cancel drops a
 * request without an answer. Requests that cannot start wait in a list of their own until the next
 * Poll, so a callback never runs inside Start. Awaitable builds on the same path for routines,
 * holding the client weakly and sharing a small state with the callback.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace tarvix::platform {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Transfers live on the heap behind unique_ptr because libcurl keeps raw pointers to them and to
// the request body; moving the owner into the map leaves those addresses valid.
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
  };

  Options options;
  CURLM* multi = nullptr;
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
  // Starts at 1, because an Awaitable uses id 0 for a request that was not started.
  std::uint64_t nextId = 1;
  std::function<double()> clock;
  std::deque<HttpRecord> history;
  std::size_t dropped = 0;

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // A server that sends no length is not stopped by a size header: the cap is
    // counted here, and returning short makes libcurl end the transfer.
    if (t->body.size() + n > t->request.limits.maxBodyBytes) {
      // With a cap of 1000 and 900 bytes held, a chunk of 200 ends the transfer, while a body of
      // exactly 1000 passes. libcurl reports the short return as a write error, so this flag lets
      // Finish name the real cause.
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
        t->body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(announced, t->request.limits.maxBodyBytes)));
      }
    }
    t->body.insert(t->body.end(), data, data + n);
    return n;
  }

  void Configure(Transfer& t) {
    CURL* e = t.easy;
    const HttpLimits& limits = t.request.limits;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    // Poll gets the transfer back from the finished easy handle through this pointer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never follow a redirect from https down to plain http.
    const bool secure = t.request.url.rfind("https://", 0) == 0;
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    // A transfer slower than this rate for the whole of the time set below is ended, which catches
    // a stalled server well before a long total timeout does.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    // This stops a body whose announced length is already too large before any of it arrives;
    // OnBody counts the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes the certificate's name match the host; the peer check above covers only
    // the chain of trust.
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
      // libcurl does not copy these bytes, so the request's body must stay unchanged until the
      // easy handle is released.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    }
  }

  std::uint64_t Start(HttpRequest request, std::function<void(HttpResponse)> done) {
    auto t = std::make_unique<Transfer>();
    t->id = nextId++;
    // Replaces all limits of the request, not just some, and must come before Configure, which
    // passes them to libcurl.
    if (options.limitsOverride) request.limits = *options.limitsOverride;
    t->request = std::move(request);
    t->done = std::move(done);
    t->easy = curl_easy_init();
    // Made with the first request, not with the client: a client that never
    // sends one never needs the HTTP library at all.
    if (t->easy && !multi) multi = curl_multi_init();
    const std::uint64_t id = t->id;
    if (!t->easy || !multi || (t->request.method != "GET" && t->request.method != "POST")) {
      if (t->easy) curl_easy_cleanup(t->easy);
      // A null easy handle is what tells Finish that the request never started.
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

  // The order of the tests matters: a body over the cap also ends with a libcurl error, and the
  // size message has to win over the general one. A 404 is an error here although the transfer
  // itself succeeded, so its body is dropped as well.
  HttpResponse Finish(Transfer& t, CURLcode code) {
    HttpResponse r;
    if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
    if (!t.easy) {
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
    // Recorded once the body has moved into the response, so the history shows its real size, or 0
    // for a failure.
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

  void Poll() {
    std::vector<std::pair<std::function<void(HttpResponse)>, HttpResponse>> finished;
    // The code passed here has no effect, as Finish tests for the missing easy handle first.
    for (auto& t : failedAtStart) finished.emplace_back(std::move(t->done), Finish(*t, CURLE_OK));
    failedAtStart.clear();
    if (!transfers.empty()) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        // Copied out before Release: removing the easy handle from the multi handle makes msg
        // invalid.
        const CURLcode code = msg->data.result;
        HttpResponse response = Finish(*t, code);
        // The extracted node keeps the transfer alive to the end of this round, after the map has
        // already forgotten it.
        auto node = transfers.extract(t->id);
        Release(*node.mapped());
        finished.emplace_back(std::move(node.mapped()->done), std::move(response));
      }
    }
    // Callbacks run last: they may start or cancel requests.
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
