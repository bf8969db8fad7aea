// libcurl, loaded on the first request rather than with the program. libcurl
// brings some thirty libraries (TLS, Kerberos, LDAP, SSH, ...) that would all
// be mapped before the first frame, while most runs make no request at all or
// make it later. Where the build names no library file (Android), libcurl is
// linked and this file is empty.
//
// The functions the HTTP client calls are defined here with hidden visibility:
// the client binds to them inside this library, and libcurl's own calls to its
// functions never land here. The client makes its multi handle with its first
// request, so creating a client loads nothing.
#ifdef TARVIX_CURL_LIBRARY_FILE

#include <dlfcn.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <mutex>
#include <type_traits>

// Only curl's own declarations are hidden; the system headers it includes came first.
#define CURL_DISABLE_TYPECHECK  // curl_easy_setopt is defined here, not wrapped by a macro
#pragma GCC visibility push(hidden)
#include <curl/curl.h>
#pragma GCC visibility pop

namespace {

struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_easy_pause) easyPause = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&curl_version_info) versionInfo = nullptr;
  decltype(&curl_multi_init) multiInit = nullptr;
  decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&curl_multi_perform) multiPerform = nullptr;
  decltype(&curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&curl_multi_poll) multiPoll = nullptr;
};

// The flags of the program's curl_global_init, applied once the library is in.
long globalFlags = CURL_GLOBAL_DEFAULT;

bool Resolve(void* library, Curl& c) {
  bool all = true;
  auto get = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
    all = all && slot != nullptr;
  };
  get(c.globalInit, "curl_global_init");
  get(c.easyInit, "curl_easy_init");
  get(c.easySetopt, "curl_easy_setopt");
  get(c.easyGetinfo, "curl_easy_getinfo");
  get(c.easyCleanup, "curl_easy_cleanup");
  get(c.easyStrerror, "curl_easy_strerror");
  get(c.easyPause, "curl_easy_pause");
  get(c.slistAppend, "curl_slist_append");
  get(c.slistFreeAll, "curl_slist_free_all");
  get(c.versionInfo, "curl_version_info");
  get(c.multiInit, "curl_multi_init");
  get(c.multiAddHandle, "curl_multi_add_handle");
  get(c.multiRemoveHandle, "curl_multi_remove_handle");
  get(c.multiPerform, "curl_multi_perform");
  get(c.multiCleanup, "curl_multi_cleanup");
  get(c.multiInfoRead, "curl_multi_info_read");
  get(c.multiPoll, "curl_multi_poll");
  return all;
}

// The library, loaded and initialised on the first call; null when it is
// missing: every request then fails to start, and says so.
const Curl* Library() {
  static Curl curl;
  static bool ready = false;
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept for the rest of the run: easy handles and the TLS library's state live in it.
    void* library = dlopen(TARVIX_CURL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    if (!Resolve(library, curl) || curl.globalInit(globalFlags) != CURLE_OK) {
      dlclose(library);
      return;
    }
    ready = true;
  });
  return ready ? &curl : nullptr;
}

}  // namespace

// The signatures are libcurl's own, whose last named parameter is an enum:
// int-sized, so va_start finds the arguments after it as libcurl does.
static_assert(sizeof(CURLoption) == sizeof(int) && sizeof(CURLINFO) == sizeof(int));
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

CURLcode curl_global_init(long flags) {
  globalFlags = flags;
  return CURLE_OK;
}

CURL* curl_easy_init() {
  const Curl* c = Library();
  return c ? c->easyInit() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  const Curl* c = Library();
  if (!c) return CURLE_FAILED_INIT;
  // One argument, whose type the option's number range gives (as libcurl reads it).
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = c->easySetopt(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_OFF_T) {
    result = c->easySetopt(curl, option, va_arg(args, void*));  // data and function pointers alike
  } else if (option < CURLOPTTYPE_BLOB) {
    result = c->easySetopt(curl, option, va_arg(args, curl_off_t));
  } else {
    result = c->easySetopt(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  const Curl* c = Library();
  if (!c) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return c->easyGetinfo(curl, info, out);
}

void curl_easy_cleanup(CURL* curl) {
  if (const Curl* c = Library(); c && curl) c->easyCleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) {
  const Curl* c = Library();
  return c ? c->easyStrerror(code) : "the HTTP library (libcurl) could not be loaded";
}

CURLcode curl_easy_pause(CURL* curl, int bitmask) {
  const Curl* c = Library();
  return c ? c->easyPause(curl, bitmask) : CURLE_FAILED_INIT;
}

curl_slist* curl_slist_append(curl_slist* list, const char* data) {
  const Curl* c = Library();
  return c ? c->slistAppend(list, data) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (const Curl* c = Library(); c && list) c->slistFreeAll(list);
}

curl_version_info_data* curl_version_info(CURLversion version) {
  static curl_version_info_data none{};
  const Curl* c = Library();
  curl_version_info_data* info = c ? c->versionInfo(version) : nullptr;
  return info ? info : &none;
}

CURLM* curl_multi_init() {
  const Curl* c = Library();
  return c ? c->multiInit() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  const Curl* c = Library();
  return c ? c->multiAddHandle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  const Curl* c = Library();
  return c ? c->multiRemoveHandle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  if (const Curl* c = Library()) return c->multiPerform(multi, running);
  if (running) *running = 0;
  return CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  if (const Curl* c = Library()) return c->multiInfoRead(multi, queued);
  if (queued) *queued = 0;
  return nullptr;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int ms, int* ready) {
  if (const Curl* c = Library()) return c->multiPoll(multi, extra, extraCount, ms, ready);
  if (ready) *ready = 0;
  return CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  const Curl* c = Library();
  return c ? c->multiCleanup(multi) : CURLM_BAD_HANDLE;
}

#endif  // TARVIX_CURL_LIBRARY_FILE
