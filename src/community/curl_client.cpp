// The launcher's HTTP client on libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "community/http_client.h"

namespace ovk::community {

namespace {

constexpr std::size_t kIdleHandles = 4;
// libcurl's default size of one handle's connection cache.
constexpr std::size_t kConnectionsPerHandle = 5;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ShareDeleter {
  void operator()(CURLSH* s) const { curl_share_cleanup(s); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist toSlist(const std::vector<std::string>& items) {
  Slist list;
  for (const auto& s : items) {
    curl_slist* next = curl_slist_append(list.get(), s.c_str());
    if (!next) return nullptr;
    (void)list.release();
    list.reset(next);
  }
  return list;
}

// "host[:port]" of an address: the part a kept connection is found by.
std::string authorityOf(const std::string& url) {
  auto start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  return url.substr(start, url.find_first_of("/?#", start) - start);
}

bool isRedirectStatus(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  std::size_t maxBody = 0;
  bool bodyLimitReached = false;
  bool redirect = false;
  const std::atomic<bool>* cancel = nullptr;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->body.empty() && !t->bodyLimitReached) {
    // A redirect's body is of no use: stop before reading it.
    long code = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
    char* location = nullptr;
    curl_easy_getinfo(t->handle, CURLINFO_REDIRECT_URL, &location);
    if (isRedirectStatus(code) && location != nullptr) {
      t->redirect = true;
      return 0;
    }
  }
  std::size_t room = t->maxBody - t->body.size();
  if (n > room) {
    t->body.append(data, room);
    t->bodyLimitReached = true;
    return 0;  // ends the transfer; what was read is all the caller wants
  }
  t->body.append(data, n);
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return (t->cancel && t->cancel->load()) ? 1 : 0;
}

class CurlClient final : public HTTPClient {
 public:
  explicit CurlClient(ClientOptions options) : options_(std::move(options)) {
    globalInit();
    share_.reset(curl_share_init());
    if (share_) {
      // Name lookups and TLS sessions are shared; connections stay with the
      // handle that made them (libcurl does not support sharing those across
      // threads), and idle handles are kept for reuse.
      curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CurlClient::lock);
      curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CurlClient::unlock);
      curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
      curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }

  ~CurlClient() override {
    idle_.clear();  // handles go before the share they use
    share_.reset();
  }

  Result<HTTPResponse> get(const HTTPRequest& request) override {
    std::string prefix = "GET \"" + request.url + "\": ";
    std::string authority = authorityOf(request.url);
    auto [easy, served] = takeHandle(authority);
    if (!easy) return Error(prefix + "tidak dapat membuat permintaan");

    Slist headers = toSlist([&] {
      std::vector<std::string> lines;
      for (const auto& [k, v] : request.headers) lines.push_back(k + ": " + v);
      return lines;
    }());
    Slist connectTo = toSlist(options_.connectTo);

    Transfer t;
    t.handle = easy.get();
    t.maxBody = request.maxBody;
    t.cancel = request.cancel;
    std::array<char, CURL_ERROR_SIZE> errbuf{};
    auto limit = std::min(request.deadline, options_.timeout);
    if (limit.count() < 1) limit = std::chrono::milliseconds(1);

    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    if (!options_.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.caFile.c_str());
    if (connectTo) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // decoded bytes count against the limit
    curl_easy_setopt(h, CURLOPT_USERAGENT, "OrvanelLauncher");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf.data());
    if (share_) curl_easy_setopt(h, CURLOPT_SHARE, share_.get());

    CURLcode rc = curl_easy_perform(h);
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    bool redirect = t.redirect || (isRedirectStatus(code) && location != nullptr);

    Result<HTTPResponse> out = Error("");
    if (redirect) {
      out = Error(prefix + std::string(kMsgRedirect));
    } else if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.bodyLimitReached)) {
      out = HTTPResponse{static_cast<int>(code), std::move(t.body)};
    } else {
      std::string cause = errbuf[0] != '\0' ? std::string(errbuf.data()) : curl_easy_strerror(rc);
      ErrorKind kind = ErrorKind::Generic;
      if (rc == CURLE_OPERATION_TIMEDOUT) kind = ErrorKind::Timeout;
      if (rc == CURLE_ABORTED_BY_CALLBACK) kind = ErrorKind::Canceled;
      out = Error(prefix + cause, kind);
    }

    // Pointers into this call's lists and buffers must not outlive it.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    // A handle whose transfer was cut short holds a connection in an unknown
    // state; only a cleanly finished one is kept.
    if (rc == CURLE_OK) giveBack({std::move(easy), std::move(served)}, authority);
    return out;
  }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlClient*>(user)->locks_[static_cast<std::size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlClient*>(user)->locks_[static_cast<std::size_t>(data) % kLocks].unlock();
  }

  // An idle handle with the hosts it last reached: its connections to them
  // may still be open.
  struct Idle {
    Easy handle;
    std::vector<std::string> served;
  };

  // Prefers a handle that already reached the host, so that a request after
  // several ran at once still finds its warm connection; otherwise the most
  // recently used one.
  Idle takeHandle(const std::string& authority) {
    {
      std::lock_guard lock(idleMu_);
      if (!idle_.empty()) {
        auto it = std::find_if(idle_.rbegin(), idle_.rend(), [&](const Idle& i) {
          return std::find(i.served.begin(), i.served.end(), authority) != i.served.end();
        });
        auto pick = it == idle_.rend() ? std::prev(idle_.end()) : std::prev(it.base());
        Idle h = std::move(*pick);
        idle_.erase(pick);
        curl_easy_reset(h.handle.get());  // keeps the connections, drops the options
        return h;
      }
    }
    return {Easy(curl_easy_init()), {}};
  }

  void giveBack(Idle h, const std::string& authority) {
    auto& served = h.served;
    served.erase(std::remove(served.begin(), served.end(), authority), served.end());
    served.push_back(authority);
    if (served.size() > kConnectionsPerHandle) served.erase(served.begin());
    std::lock_guard lock(idleMu_);
    if (idle_.size() < kIdleHandles) idle_.push_back(std::move(h));
  }

  static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
  ClientOptions options_;
  std::array<std::mutex, kLocks> locks_;
  std::unique_ptr<CURLSH, ShareDeleter> share_;
  std::mutex idleMu_;
  std::vector<Idle> idle_;
};

}  // namespace

std::shared_ptr<HTTPClient> newLauncherHTTPClient(const ClientOptions& options) {
  return std::make_shared<CurlClient>(options);
}

}  // namespace ovk::community
