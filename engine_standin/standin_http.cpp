#include "standin_http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace standin {
namespace {

// A response larger than this is not kept: the request counts as failed.
constexpr std::size_t kMaxBodyBytes = 32U * 1024U * 1024U;
constexpr std::uint32_t kDefaultTimeoutSeconds = 30;

// Requests a test's server keeps unanswered on purpose, by the local port they were sent from,
// with the seconds after which the engine gives each up (`capHttpTimeout`).
std::mutex& cappedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<long, std::uint32_t>& cappedPorts() {
  static std::map<long, std::uint32_t> ports;
  return ports;
}

std::mutex& trustedCaMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& trustedCaPem() {
  static std::string pem;
  return pem;
}

struct Collected {
  QByteArray body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collected = static_cast<Collected*>(user);
  const std::size_t length = size * count;
  if (static_cast<std::size_t>(collected->body.size()) + length > kMaxBodyBytes) {
    collected->tooLarge = true;
    return 0;  // ends the transfer
  }
  collected->body.append(data, static_cast<qsizetype>(length));
  return length;
}

std::string trimmed(std::string text) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  return text;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collected = static_cast<Collected*>(user);
  const std::size_t length = size * count;
  const std::string line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after an interim one such as 100 Continue): only the last one counts.
    collected->headers.clear();
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return length;  // the blank line closing the headers
  std::string name = trimmed(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  collected->headers.emplace_back(std::move(name), trimmed(line.substr(colon + 1)));
  return length;
}

std::int32_t statusOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return 1;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return 2;
    case CURLE_OPERATION_TIMEDOUT: return 4;
    default: return 3;
  }
}

// libcurl and the two dozen libraries it needs are loaded at the first HTTP request, not with
// the engine: most runs start without one, and loading them took most of the engine's start.
struct Curl {
  CURLcode (*globalInit)(long);
  CURL* (*easyInit)();
  void (*easyCleanup)(CURL*);
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  CURLcode (*easyPerform)(CURL*);
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
  curl_slist* (*slistAppend)(curl_slist*, const char*);
  void (*slistFreeAll)(curl_slist*);
};

struct Progress {
  const Curl* api = nullptr;
  CURL* handle = nullptr;
  std::chrono::steady_clock::time_point start;
  bool cappedOut = false;
};

// Called by libcurl while the transfer runs (about once a second while nothing moves): a request
// whose local port a test capped ends once its time is up.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* progress = static_cast<Progress*>(user);
  long port = 0;
  if (progress->api->easyGetinfo(progress->handle, CURLINFO_LOCAL_PORT, &port) != CURLE_OK ||
      port == 0) {
    return 0;
  }
  std::scoped_lock lock(cappedMutex());
  const auto found = cappedPorts().find(port);
  if (found == cappedPorts().end()) return 0;
  if (std::chrono::steady_clock::now() - progress->start < std::chrono::seconds(found->second))
    return 0;
  progress->cappedOut = true;
  return 1;  // ends the transfer
}

template <typename Function>
bool resolve(void* library, const char* name, Function& into) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) return false;
  // dlsym hands functions back as object pointers; POSIX guarantees the round trip.
  into = reinterpret_cast<Function>(symbol);
  return true;
}

// The loaded library, initialised once; null when it cannot be loaded (every request then
// fails as one that could not be sent).
const Curl* curlLibrary() {
  static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    Curl curl{};
    const bool complete = resolve(library, "curl_global_init", curl.globalInit) &&
                          resolve(library, "curl_easy_init", curl.easyInit) &&
                          resolve(library, "curl_easy_cleanup", curl.easyCleanup) &&
                          resolve(library, "curl_easy_setopt", curl.easySetopt) &&
                          resolve(library, "curl_easy_perform", curl.easyPerform) &&
                          resolve(library, "curl_easy_getinfo", curl.easyGetinfo) &&
                          resolve(library, "curl_slist_append", curl.slistAppend) &&
                          resolve(library, "curl_slist_free_all", curl.slistFreeAll);
    // Kept loaded for the rest of the run, as a linked library would be.
    if (!complete || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
    return curl;
  }();
  return loaded ? &*loaded : nullptr;
}

// The threads of requests in flight; joined when the library is unloaded.
class Workers {
 public:
  ~Workers() {
    std::scoped_lock lock(mutex_);
    for (Worker& worker : workers_) {
      if (worker.thread.joinable()) worker.thread.join();
    }
  }

  void start(std::function<void()> job) {
    std::scoped_lock lock(mutex_);
    // Forget the threads that have finished.
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    Worker& worker = workers_.emplace_back();
    worker.done = done;
    worker.thread = std::thread([job = std::move(job), done] {
      job();
      done->store(true);
    });
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Worker> workers_;
};

Workers& workers() {
  static Workers instance;
  return instance;
}

}  // namespace

void capHttpTimeout(long localPort, std::uint32_t seconds) {
  std::scoped_lock lock(cappedMutex());
  cappedPorts()[localPort] = seconds;
}

void setTrustedCaPem(std::string pem) {
  std::scoped_lock lock(trustedCaMutex());
  trustedCaPem() = std::move(pem);
}

HttpOutcome performHttp(const HttpRequest& request) {
  HttpOutcome outcome;
  const Curl* api = curlLibrary();
  if (api == nullptr) return outcome;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(api->easyInit(), api->easyCleanup);
  if (!curl) return outcome;
  CURL* handle = curl.get();
  Collected collected;
  api->easySetopt(handle, CURLOPT_URL, request.url.c_str());
  // Addresses come from servers: speak nothing but http and https, also after a redirect.
  api->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  api->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  const std::uint32_t timeout =
      request.timeoutSeconds == 0 ? kDefaultTimeoutSeconds : request.timeoutSeconds;
  api->easySetopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout));
  Progress progress{api, handle, std::chrono::steady_clock::now()};
  api->easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
  api->easySetopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
  api->easySetopt(handle, CURLOPT_XFERINFODATA, &progress);
  api->easySetopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
  api->easySetopt(handle, CURLOPT_WRITEDATA, &collected);
  api->easySetopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
  api->easySetopt(handle, CURLOPT_HEADERDATA, &collected);
  // No cookie engine is switched on: nothing is kept between requests.
  std::string caPem;
  {
    std::scoped_lock lock(trustedCaMutex());
    caPem = trustedCaPem();
  }
  if (!caPem.empty()) {
    // An extra authority to trust (a test CA); the certificate checks stay on.
    curl_blob blob{caPem.data(), caPem.size(), CURL_BLOB_COPY};
    api->easySetopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  }

  const std::string body = request.body.value_or(std::string());
  switch (request.method) {
    case 1:
      api->easySetopt(handle, CURLOPT_POST, 1L);
      api->easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      api->easySetopt(handle, CURLOPT_POSTFIELDS, body.c_str());
      break;
    case 2:
    case 3:
      api->easySetopt(handle, CURLOPT_CUSTOMREQUEST, request.method == 2 ? "PUT" : "DELETE");
      if (request.body) {
        api->easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        api->easySetopt(handle, CURLOPT_POSTFIELDS, body.c_str());
      }
      break;
    default: api->easySetopt(handle, CURLOPT_HTTPGET, 1L); break;
  }

  curl_slist* headers = nullptr;
  // Without a content type of its own, a body goes out without curl's form default.
  const std::string contentType = "Content-Type: " + request.contentType.value_or(std::string());
  if (request.contentType || request.method != 0) {
    headers = api->slistAppend(headers, contentType.c_str());
  }
  for (const auto& [name, value] : request.headers) {
    // A header with no value needs curl's "name;" form to be sent at all.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers = api->slistAppend(headers, line.c_str());
  }
  api->easySetopt(handle, CURLOPT_HTTPHEADER, headers);

  const CURLcode code = api->easyPerform(handle);
  api->slistFreeAll(headers);
  long localPort = 0;
  if (api->easyGetinfo(handle, CURLINFO_LOCAL_PORT, &localPort) == CURLE_OK && localPort != 0) {
    // The port goes to the next connection: its cap ends with this request.
    std::scoped_lock lock(cappedMutex());
    cappedPorts().erase(localPort);
  }
  if (progress.cappedOut) {
    outcome.status = 4;
    return outcome;
  }
  if (collected.tooLarge) {
    outcome.status = 3;
    return outcome;
  }
  outcome.status = statusOf(code);
  if (code != CURLE_OK) return outcome;
  long httpCode = 0;
  api->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &httpCode);
  outcome.code = static_cast<std::int32_t>(httpCode);
  outcome.body = std::move(collected.body);
  outcome.headers = std::move(collected.headers);
  return outcome;
}

void performHttpInBackground(HttpRequest request, std::function<void(const HttpOutcome&)> done) {
  workers().start(
      [request = std::move(request), done = std::move(done)] { done(performHttp(request)); });
}

}  // namespace standin
