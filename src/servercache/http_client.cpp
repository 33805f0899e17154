#include "servercache/http_client.h"

#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

#include "servercache/policy.h"

namespace ovk::servercache {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kTLSHandshakeMs = 10000;
constexpr long kKeepAliveSeconds = 30;
constexpr long kMaxIdleConnections = 100;
constexpr long kIdleSeconds = 90;
// Bytes held back when the reader is slower than the socket; beyond this the
// transfer pauses until the reader catches up.
constexpr std::size_t kPendingLimit = 1 << 20;

void curlInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The client's error form: the method and the quoted URL before the cause.
Error requestError(std::string_view url, const Error& cause) {
  return Error::wrap("GET \"" + std::string(url) + "\": %w", cause);
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> urlPart(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, what, &out, flags) != CURLUE_OK) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

struct HostPort {
  std::string host;
  std::uint16_t port = 443;
};

Result<HostPort> splitHostPort(std::string_view url) {
  UrlHandle u(curl_url());
  std::string text(url);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return Error("alamat tidak dapat diurai");
  }
  auto host = urlPart(u.get(), CURLUPART_HOST);
  auto port = urlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!host || host->empty() || !port) return Error("alamat tidak memiliki host dan port");
  HostPort hp;
  hp.host = *host;
  if (hp.host.size() >= 2 && hp.host.front() == '[') hp.host = hp.host.substr(1, hp.host.size() - 2);
  char* end = nullptr;
  unsigned long p = std::strtoul(port->c_str(), &end, 10);
  if (*end != '\0' || p == 0 || p > 65535) return Error("port tidak valid: " + *port);
  hp.port = static_cast<std::uint16_t>(p);
  return hp;
}

// Location resolved against the URL that answered with it.
Result<std::string> resolveLocation(std::string_view base, std::string_view location) {
  UrlHandle u(curl_url());
  std::string b(base), loc(location);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, b.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, loc.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return Error("Location redirect tidak valid: " + loc);
  }
  auto full = urlPart(u.get(), CURLUPART_URL);
  if (!full) return Error("Location redirect tidak valid: " + loc);
  return *full;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::int64_t declaredLength(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::int64_t length = -1;
  for (const auto& [name, value] : headers) {
    if (iequals(name, "Transfer-Encoding")) return -1;
    if (iequals(name, "Content-Length")) {
      if (value.empty() || value.size() > 18 ||
          !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return -1;
      }
      length = std::stoll(value);
    }
  }
  return length;
}

// The connections of one client: libcurl's connection cache on one multi
// handle (its transfers keep it alive), and the pinned routes it may still
// hold a connection for. libcurl keys a kept connection on the URL's host and
// port and on the connect-to address, so a connection is only ever reused for
// the same checked address it was dialled to.
struct ConnectionPool {
  ConnectionPool() : multi(curl_multi_init()) {
    if (multi) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxIdleConnections);
  }
  ~ConnectionPool() {
    if (multi) curl_multi_cleanup(multi);
  }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  CURLM* multi;
  std::set<std::string> routes;  // connect-to entries dialled through this pool
};

// "host:port:ip:port": the URL's host and port carried to one checked address.
std::string pinnedRoute(const HostPort& hp, const platform::IPAddress& ip) {
  std::string port = std::to_string(hp.port);
  return hp.host + ":" + port + ":" + (ip.v6 ? "[" + ip.text() + "]" : ip.text()) + ":" + port;
}

std::optional<platform::IPAddress> socketAddress(const curl_sockaddr* a) {
  if (a == nullptr) return std::nullopt;
  platform::IPAddress ip;
  if (a->family == AF_INET && a->addrlen >= sizeof(sockaddr_in)) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a->addr);
    std::memcpy(ip.bytes.data(), &in->sin_addr, 4);
    return ip;
  }
  if (a->family == AF_INET6 && a->addrlen >= sizeof(sockaddr_in6)) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a->addr);
    ip.v6 = true;
    std::memcpy(ip.bytes.data(), &in6->sin6_addr, 16);
    return ip;
  }
  return std::nullopt;
}

// One request on a connection of the client's pool: a curl easy handle driven
// through the pool's multi handle, so that the body can be pulled piece by
// piece and a cancellation wakes the wait at once. Without a socket of its
// own the transfer may only reuse a kept connection to the pinned address;
// libcurl asking for a new one ends it at once (needsNewConnection).
class Transfer final : public HTTPBody {
 public:
  Transfer(std::string url, const CancelToken& cancel, std::shared_ptr<ConnectionPool> pool)
      : url_(std::move(url)), cancel_(cancel), pool_(std::move(pool)), multi_(pool_->multi) {}

  ~Transfer() override {
    wake_.reset();  // no wake-up may reach the multi handle once it is gone
    // A finished transfer leaves its connection in the pool; one cut short
    // takes its connection down with it.
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (headerList_) curl_slist_free_all(headerList_);
    if (connectToList_) curl_slist_free_all(connectToList_);
  }

  bool needsNewConnection() const { return needsNewConnection_; }

  Status start(const HTTPRequest& request, const HostPort& hp, const platform::IPAddress& ip, platform::Socket sock,
               const CacheClientOptions& options, milliseconds left) {
    socket_ = std::move(sock);
    pinned_ = ip;
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) return Error("libcurl tidak dapat dimulai");
    // Carry the host to the address we checked: libcurl never looks the name
    // up, and its reuse of kept connections is keyed on this address too.
    connectToList_ = curl_slist_append(nullptr, pinnedRoute(hp, ip).c_str());
    for (const auto& [name, value] : request.headers) {
      headerList_ = curl_slist_append(headerList_, (name + ": " + value).c_str());
    }
    // libcurl adds "Accept: */*" on its own; the launcher sends no such header.
    headerList_ = curl_slist_append(headerList_, "Accept:");

    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, connectToList_);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    // A socket dialled for this transfer is used, not left idle beside a kept one.
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, socket_.fd() >= 0 ? 1L : 0L);
    curl_easy_setopt(easy_, CURLOPT_MAXAGE_CONN, kIdleSeconds);
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &Transfer::openSocket);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy_, CURLOPT_SOCKOPTFUNCTION, &Transfer::alreadyConnected);
    curl_easy_setopt(easy_, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy_, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
    curl_easy_setopt(easy_, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
    // The TCP connection exists before libcurl starts, so its connect phase
    // is the TLS handshake.
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, kTLSHandshakeMs);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (!options.caFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, options.caFile.c_str());
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return Error("libcurl tidak dapat dimulai");
    CURLM* multi = multi_;
    wake_ = cancel_.onCancel([multi] { curl_multi_wakeup(multi); });
    return {};
  }

  // Drives the transfer until the final response's headers are in.
  Status waitHeaders() {
    while (!headersDone_) {
      if (auto st = step(); !st) return st;
      // A failure right after the headers belongs to the body: the bytes
      // that did arrive are still handed to the reader first.
      if (headersDone_) break;
      if (done_) return result_ != CURLE_OK ? transferError() : Error("respons berakhir tanpa header");
    }
    return {};
  }

  int status() const { return status_; }
  int httpVersion() const {
    long v = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_VERSION, &v);
    return v == CURL_HTTP_VERSION_2_0 ? 2 : v == CURL_HTTP_VERSION_3 ? 3 : 1;
  }
  std::vector<std::pair<std::string, std::string>> takeHeaders() { return std::move(headers_); }

  Result<std::size_t> read(char* buf, std::size_t n) override {
    if (n == 0) return std::size_t{0};
    if (pendingOff_ < pending_.size()) {
      std::size_t k = std::min(n, pending_.size() - pendingOff_);
      std::memcpy(buf, pending_.data() + pendingOff_, k);
      pendingOff_ += k;
      if (pendingOff_ == pending_.size()) {
        pending_.clear();
        pendingOff_ = 0;
      }
      return k;
    }
    if (deferred_) return requestError(url_, *deferred_);
    if (done_) {
      if (result_ != CURLE_OK) return requestError(url_, transferError());
      return std::size_t{0};
    }
    dest_ = buf;
    space_ = n;
    filled_ = 0;
    if (paused_) {
      paused_ = false;
      curl_easy_pause(easy_, CURLPAUSE_CONT);  // may hand over the held-back data at once
    }
    Status st;
    while (filled_ == 0 && !done_) {
      st = step();
      if (!st) break;
    }
    dest_ = nullptr;
    std::size_t got = filled_;
    filled_ = space_ = 0;
    // Data that arrived before a failure is handed out first; the failure
    // comes with the next read.
    if (!st) {
      if (got > 0) {
        deferred_ = st.error();
        return got;
      }
      return requestError(url_, st.error());
    }
    if (got > 0) return got;
    if (result_ != CURLE_OK) return requestError(url_, transferError());
    return std::size_t{0};
  }

 private:
  // One round of work: let libcurl move data, then wait for the socket (or a
  // cancellation) when nothing came.
  Status step() {
    if (cancel_.canceled()) return Error("permintaan dibatalkan.", ErrorKind::Canceled);
    std::size_t before = filled_;
    bool headersBefore = headersDone_;
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK) return Error(curl_multi_strerror(mc));
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Another body of this client may still be open on the same multi handle.
      char* owner = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
      auto* t = reinterpret_cast<Transfer*>(owner);
      if (t == nullptr) continue;
      t->done_ = true;
      t->result_ = msg->data.result;
    }
    if (done_ || filled_ > before || headersDone_ != headersBefore) return {};
    mc = curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    if (mc != CURLM_OK) return Error(curl_multi_strerror(mc));
    if (cancel_.canceled()) return Error("permintaan dibatalkan.", ErrorKind::Canceled);
    return {};
  }

  Error transferError() const {
    std::string text = errbuf_[0] ? std::string(errbuf_) : std::string(curl_easy_strerror(result_));
    ErrorKind kind = ErrorKind::Generic;
    if (result_ == CURLE_OPERATION_TIMEDOUT) kind = ErrorKind::Timeout;
    if (cancel_.canceled()) kind = ErrorKind::Canceled;
    return Error(std::move(text), kind);
  }

  // libcurl only ever gets the socket the guarded step dialled, and only for
  // the address it was dialled to.
  static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(self);
    if (t->socket_.fd() < 0 || socketAddress(address) != t->pinned_) {
      t->needsNewConnection_ = true;
      return CURL_SOCKET_BAD;
    }
    return t->socket_.release();
  }
  static int alreadyConnected(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      t->headers_.clear();
      auto sp = line.find(' ');
      t->status_ = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    } else if (trim(line).empty()) {
      if (t->status_ >= 200) t->headersDone_ = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      t->headers_.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
  }

  static size_t onWrite(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t n = size * count;
    std::size_t k = 0;
    if (t->dest_ && t->filled_ < t->space_) {
      k = std::min(n, t->space_ - t->filled_);
      std::memcpy(t->dest_ + t->filled_, data, k);
      t->filled_ += k;
    }
    if (k == n) return n;
    if (k == 0 && t->pending_.size() - t->pendingOff_ >= kPendingLimit) {
      t->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->pending_.append(data + k, n - k);
    return n;
  }

  std::string url_;
  CancelToken cancel_;
  std::shared_ptr<ConnectionPool> pool_;
  CURLM* multi_ = nullptr;
  platform::Socket socket_;
  platform::IPAddress pinned_;
  bool needsNewConnection_ = false;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_slist* connectToList_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {0};

  int status_ = 0;
  bool headersDone_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;

  char* dest_ = nullptr;
  std::size_t space_ = 0;
  std::size_t filled_ = 0;
  std::string pending_;
  std::size_t pendingOff_ = 0;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::optional<Error> deferred_;
  CancelToken::Registration wake_;
};

Result<std::vector<platform::IPAddress>> systemResolver(const CancelToken& cancel, const std::string& host) {
  return platform::resolveHost(host, [&cancel] { return cancel.canceled(); });
}

Result<platform::Socket> tcpDialer(const CancelToken& cancel, const DialTarget& target, milliseconds limit) {
  return platform::dialTCP(target.ip, target.port, limit, [&cancel] { return cancel.canceled(); });
}

class CacheClient final : public HTTPClient {
 public:
  CacheClient(milliseconds overall, CacheClientOptions options)
      : overall_(overall), options_(std::move(options)), pool_(std::make_shared<ConnectionPool>()) {
    if (!options_.resolver) options_.resolver = systemResolver;
    if (!options_.dialer) options_.dialer = tcpDialer;
  }

  Result<HTTPResponse> get(const CancelToken& cancel, const HTTPRequest& request) override {
    const auto deadline = Clock::now() + overall_;
    std::string url = request.url;
    if (auto st = cacheHTTPS(url); !st) return requestError(url, st.error());
    for (int made = 1;; ++made) {
      auto transfer = open(cancel, request, url, deadline);
      if (!transfer) return requestError(url, transfer.error());
      auto& t = *transfer;
      int status = t->status();
      auto headers = t->takeHeaders();
      const std::string* location = nullptr;
      for (const auto& [name, value] : headers) {
        if (iequals(name, "Location")) {
          location = &value;
          break;
        }
      }
      if (isRedirect(status) && location) {
        auto next = resolveLocation(url, *location);
        if (!next) return requestError(url, next.error());
        if (made >= kMaxRequestsPerExchange) return requestError(*next, Error(kMsgTooManyRedirects));
        if (auto st = cacheHTTPS(*next); !st) return requestError(*next, st.error());
        url = std::move(*next);
        continue;
      }
      HTTPResponse resp;
      resp.status = status;
      resp.httpVersion = t->httpVersion();
      resp.url = url;
      resp.contentLength = declaredLength(headers);
      resp.headers = std::move(headers);
      resp.body = std::move(t);
      return resp;
    }
  }

 private:
  // The guarded connection step, then the request on that connection.
  Result<std::unique_ptr<Transfer>> open(const CancelToken& cancel, const HTTPRequest& request, const std::string& url,
                                         Clock::time_point deadline) {
    auto hp = splitHostPort(url);
    if (!hp) return hp.error();
    auto addrs = options_.resolver(cancel, hp->host);
    if (!addrs) return addrs.error();
    // Every answer is judged before the first connect: one private address
    // refuses the whole host, so an attacker's DNS cannot mix one in.
    for (const auto& ip : *addrs) {
      if (cacheRefusedAddress(ip)) return Error(kMsgPrivateNetwork);
    }
    if (addrs->empty()) return Error(kMsgNoPublicDNS);
    Error last;
    for (const auto& ip : *addrs) {
      auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left <= milliseconds::zero()) return Error("batas waktu permintaan habis", ErrorKind::Timeout);
      const std::string route = pinnedRoute(*hp, ip);
      if (pool_->routes.contains(route)) {
        // A connection kept from an earlier request to this very address.
        auto t = std::make_unique<Transfer>(url, cancel, pool_);
        if (auto st = t->start(request, *hp, ip, platform::Socket(), options_, left); !st) return st.error();
        auto st = t->waitHeaders();
        if (st) return t;
        if (!t->needsNewConnection()) return st.error();
        pool_->routes.erase(route);  // gone (closed by the peer or idle too long): dial again
        left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds::zero()) return Error("batas waktu permintaan habis", ErrorKind::Timeout);
      }
      DialTarget target{
          ip, hp->port,
          ip.v6 ? "[" + ip.text() + "]:" + std::to_string(hp->port) : ip.text() + ":" + std::to_string(hp->port)};
      auto sock = options_.dialer(cancel, target, std::min<milliseconds>(kConnectTimeout, left));
      if (!sock) {
        if (sock.error().canceled()) return sock.error();
        last = sock.error();
        continue;
      }
      auto t = std::make_unique<Transfer>(url, cancel, pool_);
      left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (auto st = t->start(request, *hp, ip, std::move(*sock), options_, left); !st) return st.error();
      pool_->routes.insert(route);
      if (auto st = t->waitHeaders(); !st) return st.error();
      return t;
    }
    return last;
  }

  milliseconds overall_;
  CacheClientOptions options_;
  std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

std::unique_ptr<HTTPClient> cacheHTTPClient(std::chrono::milliseconds overall, const CacheClientOptions& options) {
  curlInitOnce();
  return std::make_unique<CacheClient>(overall, options);
}

}  // namespace ovk::servercache
