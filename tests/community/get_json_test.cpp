/*
 * Runs getJSON through the real launcher client against local HTTPS servers with certificates from
 * a test CA. The suite starts one server whose routes echo headers, bodies or status codes chosen
 * in the query, and each test builds a client that maps the public host names to it. Together the
 * tests pin what counts as a good answer, namely status 200 with a single JSON object within the
 * size limit, and the error reported otherwise. Deadline, cancellation, certificate checks,
 * refused addresses and proxy variables are covered as well.
 */
#include "community/get_json.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "env_override.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "test_server.h"
#include "under_wine.h"

namespace ovk::community {
namespace {

using test::CertFiles;
using test::TempDir;
using testing::TestHTTPSServer;
using test::TestPKI;

constexpr const char* kHost = "config.orvanel-test.id";
// A generous deadline for requests that should finish, or fail, for some other reason.
constexpr std::chrono::milliseconds kLong{10000};

// One CA and server for the whole suite; each test adds its own routes.
class GetJSONTest : public ::testing::Test {
 protected:
  // The order matters: the CA works in the directory, the server needs its certificate, and the
  // routes are in place before the server starts.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    pki_ = std::make_unique<TestPKI>(dir_->path());
    server_ = std::make_unique<TestHTTPSServer>(pki_->issue("server", {kHost, "other.orvanel-test.id"}));
    routes(server_->http());
    server_->start();
  }
  static void TearDownTestSuite() {
    {
      // Frees any handler still parked in /slow before the server is destroyed, then the rest goes
      // in the reverse order of its creation.
      std::lock_guard lock(slowMu_);
      released_ = true;
    }
    slowCv_.notify_all();
    server_.reset();
    pki_.reset();
    dir_.reset();
  }

  static std::string body(std::size_t size) {
    // {"pad":"xxx..."} of exactly `size` bytes.
    std::string head = "{\"pad\":\"", tail = "\"}";
    // The head takes 8 bytes and the tail 2, so the filler is size - 10 long. The size must be at
    // least 10, or the unsigned subtraction wraps around.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
  }

  static void routes(httplib::SSLServer& s) {
    s.Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
      // Sends the received headers back as the document, so the test can read them from the
      // decoded result.
      nlohmann::json seen = {{"cacheControl", req.get_header_value("Cache-Control")},
                             {"accept", req.get_header_value("Accept")}};
      res.set_content(seen.dump(), "application/json");
    });
    s.Get("/exact", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(body(kMaxJSONBytes), "application/json");
    });
    s.Get("/over", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(body(kMaxJSONBytes + 1), "application/json");
    });
    s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(body(2 * kMaxJSONBytes), "application/json");
    });
    s.Get("/text", [](const httplib::Request& req, httplib::Response& res) {
      // Returns the query parameter verbatim, which lets one route serve every body in a table,
      // valid or not.
      res.set_content(req.get_param_value("b"), "application/json");
    });
    s.Get("/status", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.get_param_value("code"));
      if (req.has_param("location")) res.set_header("Location", req.get_param_value("location"));
      // Responses with status 204 and 304 carry no body in HTTP.
      if (res.status != 204 && res.status != 304) res.set_content("{}", "application/json");
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(slowMu_);
      // Stays silent until the suite ends or 30 s pass, far longer than the deadlines used against
      // it.
      slowCv_.wait_for(lock, std::chrono::seconds(30), [] { return released_; });
      res.set_content("{}", "application/json");
    });
  }

  std::shared_ptr<net::HTTPClient> client(const std::string& caFile) {
    net::BufferedClientOptions o;
    o.caFile = caFile;
    // The unknown host is mapped too, so a request for it reaches the server and fails over the
    // certificate rather than over name resolution.
    o.connectTo = {server_->connectTo(kHost), server_->connectTo("other.orvanel-test.id"),
                   server_->connectTo("unknown.orvanel-test.id")};
    return newLauncherHTTPClient(o);
  }
  std::shared_ptr<net::HTTPClient> client() { return client(pki_->caFile()); }

  static std::string url(const std::string& pathAndQuery, const char* host = kHost) {
    return std::string("https://") + host + pathAndQuery;
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::unique_ptr<TestPKI> pki_;
  static inline std::unique_ptr<TestHTTPSServer> server_;
  static inline std::mutex slowMu_;
  static inline std::condition_variable slowCv_;
  // Guarded by slowMu_ and set once, at the end of the suite.
  static inline bool released_ = false;
};

TEST_F(GetJSONTest, SendsTheTwoHeadersAndDecodesTheObject) {
  auto doc = getJSON(*client(), url("/ok"), kLong);
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ((*doc)["cacheControl"], "no-cache");
  EXPECT_EQ((*doc)["accept"], "application/json");
}

TEST_F(GetJSONTest, BodySizeLimit) {
  auto c = client();
  auto exact = getJSON(*c, url("/exact"), kLong);
  ASSERT_TRUE(exact) << exact.error().message;
  // The limit is inclusive: a body of exactly kMaxJSONBytes is decoded, with the 10 bytes around
  // the filler subtracted here.
  EXPECT_EQ((*exact)["pad"].get_ref<const std::string&>().size(), kMaxJSONBytes - 10);
  // One byte too many and twice the limit must give the same message.
  for (const char* path : {"/over", "/huge"}) {
    auto over = getJSON(*c, url(path), kLong);
    ASSERT_FALSE(over) << path;
    EXPECT_EQ(over.error().message, "Respons JSON terlalu besar") << path;
  }
  // The client is still usable after a transfer that was cut short.
  EXPECT_TRUE(getJSON(*c, url("/ok"), kLong));
}

TEST_F(GetJSONTest, OnlyOneJSONObject) {
  struct Case {
    std::string body;
    bool ok;
  };
  // Whitespace around the object is fine. Valid JSON of another type, text after the object, a
  // second object, a cut-off one and an empty body are all refused with the same message.
  const Case cases[] = {
      {"{\"a\":1}", true},
      {"  \n{\"a\":1}\n  ", true},
      {"null", false},
      {"[]", false},
      {"\"text\"", false},
      {"42", false},
      {"true", false},
      {"", false},
      {"{\"a\":1} trailing", false},
      {"{}{}", false},
      {"{\"a\":", false},
      {"<html></html>", false},
  };
  auto c = client();
  for (const auto& tc : cases) {
    // The body is percent-encoded so that its braces, quotes, spaces and line feeds survive the
    // trip through the query.
    auto doc = getJSON(*c, url("/text?b=" + httplib::detail::encode_query_param(tc.body)), kLong);
    EXPECT_EQ(doc.ok(), tc.ok) << tc.body;
    // The error is read only when there is one, so a case that wrongly succeeds is reported by the
    // line above alone.
    if (!tc.ok && !doc) {
      EXPECT_EQ(doc.error().message, "Respons JSON tidak valid") << tc.body;
    }
  }
}

TEST_F(GetJSONTest, StatusOtherThan200AndRedirects) {
  struct Case {
    std::string query;
    std::string error;
  };
  // The redirect target is a route that answers properly, so a client that followed it would
  // succeed and fail the test.
  const std::string elsewhere = httplib::detail::encode_query_param(url("/ok"));
  const Case cases[] = {
      {"code=204", "HTTP 204"},
      {"code=304", "HTTP 304"},
      {"code=201", "HTTP 201"},
      {"code=404", "HTTP 404"},
      {"code=500", "HTTP 500"},
      {"code=301&location=" + elsewhere, "Redirect endpoint tidak diizinkan"},
      {"code=302&location=" + elsewhere, "Redirect endpoint tidak diizinkan"},
      {"code=303&location=" + elsewhere, "Redirect endpoint tidak diizinkan"},
      {"code=307&location=" + elsewhere, "Redirect endpoint tidak diizinkan"},
      {"code=308&location=/ok", "Redirect endpoint tidak diizinkan"},
  };
  auto c = client();
  for (const auto& tc : cases) {
    std::string address = url("/status?" + tc.query);
    auto doc = getJSON(*c, address, kLong);
    ASSERT_FALSE(doc) << tc.query;
    // The two kinds of failure are worded differently: a plain status is reported as just "HTTP
    // 404", while a refused redirect carries the method and address in front.
    if (tc.error.rfind("HTTP ", 0) == 0) {
      EXPECT_EQ(doc.error().message, tc.error);
    } else {
      // The client's own failure: method, address, then the cause.
      EXPECT_EQ(doc.error().message, "GET \"" + address + "\": " + tc.error);
    }
  }
}

TEST_F(GetJSONTest, DeadlineEndsASilentServer) {
  // The deadline of 300 ms lies far below the 30 s the route stays silent, so only the deadline
  // can end this request.
  auto doc = getJSON(*client(), url("/slow"), std::chrono::milliseconds(300));
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().timeout()) << doc.error().message;
}

TEST_F(GetJSONTest, CancelEndsTheRequest) {
  CancelToken cancel;
  // Cancelled before the call, so the outcome does not depend on timing. The error must say
  // canceled, not timeout, although the server would stay silent past the 10 s deadline.
  cancel.cancel();
  auto doc = getJSON(*client(), url("/slow"), kLong, cancel);
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().canceled()) << doc.error().message;
}

TEST_F(GetJSONTest, CertificateMustBeTrustedAndNameTheHost) {
  // The server's certificate names config. and other., not unknown.
  auto wrongHost = getJSON(*client(), url("/ok", "unknown.orvanel-test.id"), kLong);
  ASSERT_FALSE(wrongHost);
  // The request has to fail outright, not by running into its deadline.
  EXPECT_FALSE(wrongHost.error().timeout());
  // Without the test CA the system's trust store has no reason to trust it.
  // Wine's Schannel checks no server certificate by itself (its secur32 asks
  // crypt32 for no chain, whatever SCH_CRED_AUTO_CRED_VALIDATION says), so
  // under Wine only the check against a given CA file can be seen.
  if (!test::runningUnderWine()) {
    // An empty CA path leaves the client without the test CA, so the same request that works
    // elsewhere in the suite must fail.
    auto untrusted = getJSON(*client(""), url("/ok"), kLong);
    EXPECT_FALSE(untrusted);
  }

  // This certificate names the right host but was not issued by the test CA, so trust is the only
  // thing missing.
  CertFiles self = pki_->selfSigned("self", {kHost});
  TestHTTPSServer selfServer(self);
  selfServer.http().Get(
      "/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  selfServer.start();
  net::BufferedClientOptions o;
  // The client trusts the test CA and is pointed at the second server, which presents the
  // self-signed certificate.
  o.caFile = pki_->caFile();
  o.connectTo = {selfServer.connectTo(kHost)};
  EXPECT_FALSE(getJSON(*newLauncherHTTPClient(o), url("/ok"), kLong));
}

TEST_F(GetJSONTest, RefusedAddressSendsNothing) {
  // Plain HTTP, a loopback address, an explicit port and an empty string are all turned down with
  // one message. It lacks the "GET" prefix that the client's own failures carry.
  for (const char* address :
       {"http://config.orvanel-test.id/ok", "https://127.0.0.1/ok", "https://config.orvanel-test.id:8443/ok", ""}) {
    auto doc = getJSON(*client(), address, kLong);
    ASSERT_FALSE(doc) << address;
    EXPECT_EQ(doc.error().message, "Endpoint harus menggunakan HTTPS publik");
  }
}

TEST_F(GetJSONTest, ProxyFromTheEnvironmentIsIgnored) {
  // A proxy that does not exist: a client that used it would fail.
  const std::string proxy = "http://127.0.0.1:9";
  // Both spellings of each variable are set, because which one is read depends on the library.
  test::EnvOverride env({{"https_proxy", proxy}, {"HTTPS_PROXY", proxy}, {"all_proxy", proxy}, {"ALL_PROXY", proxy}});
  auto doc = getJSON(*client(), url("/ok"), kLong);
  EXPECT_TRUE(doc) << doc.error().message;
}

}  // namespace
}  // namespace ovk::community
