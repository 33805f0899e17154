// The buffered client on libcurl.
#include "net/buffered_client.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "net/curl_easy.h"
#include "net/written_url.h"

namespace ovk::net {

namespace {

constexpr std::size_t kIdleHandles = 4;
// libcurl's default size of one handle's connection cache.
constexpr std::size_t kConnectionsPerHandle = 5;

struct ShareDeleter {
  void operator()(CURLSH* s) const { curl_share_cleanup(s); }
};
using curl::Easy;
using curl::Slist;

// "host[:port]" of an address as written: the part a kept connection is
// found by.
std::string authorityOf(const std::string& url) {
  auto written = readWrittenURL(url);
  return written ? written->authority : url;
}

bool isRedirectStatus(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  std::size_t maxBody = 0;
  bool bodyLimitReached = false;
  bool redirect = false;
  const CancelToken* cancel = nullptr;
  curl::HeaderBlock head;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->head.take(std::string_view(data, size * count));
  return size * count;
}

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
  return t->cancel->canceled() ? 1 : 0;
}

class CurlClient final : public HTTPClient {
 public:
  CurlClient(BufferedClientOptions options, std::string redirectRefused)
      : options_(std::move(options)), redirectRefused_(std::move(redirectRefused)) {
    curl::globalInit();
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

  Result<Response> get(const CancelToken& cancel, const Request& request) override {
    std::string prefix = "GET \"" + request.url + "\": ";
    std::string authority = authorityOf(request.url);
    auto [easy, served] = takeHandle(authority);
    if (!easy) return Error(prefix + "tidak dapat membuat permintaan");

    Slist headers = curl::headerLines(request.headers);
    Slist connectTo = curl::toSlist(options_.connectTo);

    Transfer t;
    t.handle = easy.get();
    t.maxBody = request.maxBody;
    t.cancel = &cancel;
    std::array<char, CURL_ERROR_SIZE> errbuf{};

    CURL* h = easy.get();
    curl::setCommonOptions(h, request.url,
                           {options_.caFile, connectTo.get(), headers.get(),
                            std::min(request.deadline, options_.timeout), errbuf.data(), options_.protocols});
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // decoded bytes count against the limit
    curl_easy_setopt(h, CURLOPT_USERAGENT, "OrvanelLauncher");
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    if (share_) curl_easy_setopt(h, CURLOPT_SHARE, share_.get());

    CURLcode rc = curl_easy_perform(h);
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    bool redirect = t.redirect || (isRedirectStatus(code) && location != nullptr);

    Result<Response> out = Error("");
    if (redirect) {
      out = Error(prefix + redirectRefused_);
    } else if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.bodyLimitReached)) {
      Response r = bufferedResponse(static_cast<int>(code), std::move(t.body));
      r.httpVersion = curl::httpVersionOf(h);
      r.url = request.url;
      r.contentLength = declaredLength(t.head.headers);
      r.headers = std::move(t.head.headers);
      out = std::move(r);
    } else {
      Error cause = curl::transferError(rc, errbuf.data(), rc == CURLE_ABORTED_BY_CALLBACK);
      out = Error(prefix + cause.message, cause.kind);
    }

    // Pointers into this call's lists and buffers must not outlive it.
    curl::clearTransferPointers(h);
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
  BufferedClientOptions options_;
  std::string redirectRefused_;
  std::array<std::mutex, kLocks> locks_;
  std::unique_ptr<CURLSH, ShareDeleter> share_;
  std::mutex idleMu_;
  std::vector<Idle> idle_;
};

}  // namespace

std::shared_ptr<HTTPClient> newBufferedClient(const BufferedClientOptions& options, std::string redirectRefused) {
  return std::make_shared<CurlClient>(options, std::move(redirectRefused));
}

}  // namespace ovk::net
