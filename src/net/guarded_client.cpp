#include "net/guarded_client.h"

#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>

#include "common/text.h"
#include "net/curl_easy.h"
#include "net/url.h"

namespace ovk::net {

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

// The client's error form: the method and the quoted URL before the cause.
Error requestError(std::string_view url, const Error& cause) {
  return Error::wrap("GET \"" + std::string(url) + "\": %w", cause);
}

struct HostPort {
  std::string host;
  std::uint16_t port = 443;
};

Result<HostPort> splitHostPort(std::string_view url) {
  auto u = URL::parse(url);
  if (!u) return Error("alamat tidak dapat diurai");
  auto host = u->part(URL::Part::Host);
  auto port = u->part(URL::Part::PortOrDefault);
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
  auto b = URL::parse(base);
  auto full = b ? b->resolve(location) : std::nullopt;
  auto text = full ? full->part(URL::Part::Whole) : std::nullopt;
  if (!text) return Error("Location redirect tidak valid: " + std::string(location));
  return *text;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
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
std::string pinnedRoute(const HostPort& hp, const IPAddress& ip) {
  std::string port = std::to_string(hp.port);
  return hp.host + ":" + port + ":" + (ip.v6 ? "[" + ip.text() + "]" : ip.text()) + ":" + port;
}

std::optional<IPAddress> socketAddress(const curl_sockaddr* a) {
  if (a == nullptr) return std::nullopt;
  IPAddress ip;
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
class Transfer final : public Body {
 public:
  Transfer(std::string url, const CancelToken& cancel, std::shared_ptr<ConnectionPool> pool)
      : url_(std::move(url)), cancel_(cancel), pool_(std::move(pool)), multi_(pool_->multi) {}

  ~Transfer() override {
    wake_.reset();  // no wake-up may reach the multi handle once it is gone
    // A finished transfer leaves its connection in the pool; one cut short
    // takes its connection down with it.
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
  }

  bool needsNewConnection() const { return needsNewConnection_; }

  Status start(const Request& request, const HostPort& hp, const IPAddress& ip, platform::Socket sock,
               const GuardedClientOptions& options, milliseconds left) {
    socket_ = std::move(sock);
    pinned_ = ip;
    easy_ = curl_easy_init();
    if (!multi_ || !easy_) return Error("libcurl tidak dapat dimulai");
    // Carry the host to the address we checked: libcurl never looks the name
    // up, and its reuse of kept connections is keyed on this address too.
    connectToList_ = curl::toSlist({pinnedRoute(hp, ip)});
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers) lines.push_back(name + ": " + value);
    // libcurl adds "Accept: */*" on its own; the launcher sends no such header.
    lines.push_back("Accept:");
    headerList_ = curl::toSlist(lines);
    bodyLeft_ = request.maxBody;

    curl::setCommonOptions(easy_, url_, {options.caFile, connectToList_.get(), headerList_.get(), left, errbuf_});
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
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
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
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

  int status() const { return head_.status; }
  int httpVersion() const { return curl::httpVersionOf(easy_); }
  Headers takeHeaders() { return std::move(head_.headers); }

  // The body ends (cleanly) once the request's limit is read.
  Result<std::size_t> read(char* buf, std::size_t n) override {
    n = std::min(n, bodyLeft_);
    auto got = readSome(buf, n);
    if (got) bodyLeft_ -= *got;
    return got;
  }

 private:
  Result<std::size_t> readSome(char* buf, std::size_t n) {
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

  Error transferError() const { return curl::transferError(result_, errbuf_, cancel_.canceled()); }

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
    t->head_.take(std::string_view(data, size * count));
    t->headersDone_ = t->head_.complete;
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
  IPAddress pinned_;
  bool needsNewConnection_ = false;
  CURL* easy_ = nullptr;
  curl::Slist headerList_;
  curl::Slist connectToList_;
  char errbuf_[CURL_ERROR_SIZE] = {0};

  curl::HeaderBlock head_;
  bool headersDone_ = false;
  std::size_t bodyLeft_ = 0;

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

Result<std::vector<IPAddress>> systemResolver(const CancelToken& cancel, const std::string& host, milliseconds limit) {
  return platform::resolveHost(host, limit, [&cancel] { return cancel.canceled(); });
}

Result<platform::Socket> tcpDialer(const CancelToken& cancel, const DialTarget& target, milliseconds limit) {
  return platform::dialTCP(target.ip, target.port, limit, [&cancel] { return cancel.canceled(); });
}

class GuardedClient final : public HTTPClient {
 public:
  GuardedClient(milliseconds overall, GuardedClientOptions options, GuardPolicy policy)
      : overall_(overall),
        options_(std::move(options)),
        policy_(std::move(policy)),
        pool_(std::make_shared<ConnectionPool>()) {
    if (!options_.resolver) options_.resolver = systemResolver;
    if (!options_.dialer) options_.dialer = tcpDialer;
  }

  Result<Response> get(const CancelToken& cancel, const Request& request) override {
    const auto deadline = Clock::now() + std::min(overall_, request.deadline);
    std::string url = request.url;
    if (auto st = policy_.checkURL(url); !st) return requestError(url, st.error());
    for (int made = 1;; ++made) {
      auto transfer = open(cancel, request, url, deadline);
      if (!transfer) return requestError(url, transfer.error());
      auto& t = *transfer;
      int status = t->status();
      auto headers = t->takeHeaders();
      const std::string* location = nullptr;
      for (const auto& [name, value] : headers) {
        if (equalsIgnoringCase(name, "Location")) {
          location = &value;
          break;
        }
      }
      if (isRedirect(status) && location) {
        auto next = resolveLocation(url, *location);
        if (!next) return requestError(url, next.error());
        if (made >= policy_.maxRequests) return requestError(*next, Error(policy_.tooManyRedirects));
        if (auto st = policy_.checkURL(*next); !st) return requestError(*next, st.error());
        url = std::move(*next);
        continue;
      }
      Response resp;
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
  Result<std::unique_ptr<Transfer>> open(const CancelToken& cancel, const Request& request, const std::string& url,
                                         Clock::time_point deadline) {
    auto hp = splitHostPort(url);
    if (!hp) return hp.error();
    // The lookup is part of the request: it gets what is left of its time
    // (rounded up, so that a lookup that runs out has run out the request's).
    const auto lookupLeft = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (lookupLeft <= milliseconds::zero()) return Error("batas waktu permintaan habis", ErrorKind::Timeout);
    auto addrs = options_.resolver(cancel, hp->host, lookupLeft);
    if (!addrs) {
      if (addrs.error().kind == ErrorKind::Timeout && Clock::now() >= deadline) {
        return Error("batas waktu permintaan habis", ErrorKind::Timeout);
      }
      return addrs.error();
    }
    // Every answer is judged before the first connect, so that an attacker's
    // DNS cannot mix a refused address in among good ones.
    if (auto st = policy_.checkAnswers(*addrs); !st) return st.error();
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
  GuardedClientOptions options_;
  GuardPolicy policy_;
  std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace

std::unique_ptr<HTTPClient> newGuardedClient(std::chrono::milliseconds overall, const GuardedClientOptions& options,
                                             GuardPolicy policy) {
  curl::globalInit();
  return std::make_unique<GuardedClient>(overall, options, std::move(policy));
}

}  // namespace ovk::net
