/*
 * Checks manifests at three stages: a table of field edits against the validator, JSON documents
 * against the parser, and whole fetches against a local HTTPS server. The fixture's route answers
 * with the body and status the test set last and records the Cache-Control header it was sent.
 * Handler and test run on different threads, so both take the mutex around that shared state.
 * Failures are mostly compared by exact message, which shows the stage that refused.
 */
#include "servercache/manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "https_server.h"
#include "package_fixture.h"
#include "servercache/policy.h"

namespace ovk::servercache {
namespace {

// Flattens a result to "ok" or its error message, so one expected string can stand for success or
// for a particular failure.
std::string outcome(const Status& st) { return st ? "ok" : st.error().message; }
template <typename T>
std::string outcome(const Result<T>& r) {
  return r ? "ok" : r.error().message;
}

// Filled by position (Version, Updated, Size, URL, SHA256), so reordering the struct's fields
// would break or misfill it. Table rows start from a fresh copy and spoil one field, which ties a
// refusal to that field.
cacheManifest valid() {
  return {"2026.12.1", "2026-12-15", 1024, "https://cdn.example.test/p.zip", std::string(64, 'a')};
}

TEST(CacheValidateManifest, Table) {
  const std::string bad(kMsgManifestInvalid);
  struct Case {
    const char* what;
    void (*edit)(cacheManifest&);
    std::string want;
  };
  // Limits are tested on both sides: a version of 40 characters passes and 41 fails, a size of
  // 214748364800 (200 * 1024^3) passes and one byte more fails, and the hash must have 64 digits,
  // so 63 and 65 fail. A bad URL keeps the address check's own message instead of the general one.
  const Case cases[] = {
      {"valid", [](cacheManifest&) {}, "ok"},
      {"version of 40", [](cacheManifest& m) { m.Version = std::string(40, 'v'); }, "ok"},
      {"size of 200 GiB", [](cacheManifest& m) { m.Size = 214748364800; }, "ok"},
      {"upper-case hash", [](cacheManifest& m) { m.SHA256 = std::string(64, 'F'); }, "ok"},
      {"version ..", [](cacheManifest& m) { m.Version = ".."; }, bad},
      {"version .", [](cacheManifest& m) { m.Version = "."; }, bad},
      {"version of 41", [](cacheManifest& m) { m.Version = std::string(41, 'v'); }, bad},
      {"empty version", [](cacheManifest& m) { m.Version = ""; }, bad},
      {"version with slash", [](cacheManifest& m) { m.Version = "a/b"; }, bad},
      {"version with newline", [](cacheManifest& m) { m.Version = "a\n"; }, bad},
      {"size 0", [](cacheManifest& m) { m.Size = 0; }, bad},
      {"negative size", [](cacheManifest& m) { m.Size = -5; }, bad},
      {"size over 200 GiB", [](cacheManifest& m) { m.Size = 214748364801; }, bad},
      {"hash of 63", [](cacheManifest& m) { m.SHA256 = std::string(63, 'a'); }, bad},
      {"hash of 65", [](cacheManifest& m) { m.SHA256 = std::string(65, 'a'); }, bad},
      {"hash not hex", [](cacheManifest& m) { m.SHA256 = std::string(63, 'a') + "g"; }, bad},
      {"http url", [](cacheManifest& m) { m.URL = "http://cdn.example.test/p.zip"; }, std::string(kMsgNotPublicHTTPS)},
      {"literal url", [](cacheManifest& m) { m.URL = "https://10.0.0.1/p.zip"; }, std::string(kMsgIPLiteral)},
      {"empty url", [](cacheManifest& m) { m.URL = ""; }, std::string(kMsgNotPublicHTTPS)},
  };
  for (const auto& c : cases) {
    auto m = valid();
    c.edit(m);
    EXPECT_EQ(outcome(cacheValidateManifest(m)), c.want) << c.what;
  }
}

TEST(CacheParseManifest, KeysAndTypes) {
  // Keys match in whatever letter case and an unknown key is skipped. Parsing does not validate:
  // the two-digit hash is accepted here, though the validator would refuse it.
  auto m = cacheParseManifest(
      R"({"VERSION":"1.0","Updated":"today","SIZE":42,"Url":"https://cdn.example.test/p","ShA256":"ab","extra":[1]})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->Version, "1.0");
  EXPECT_EQ(m->Updated, "today");
  EXPECT_EQ(m->Size, 42);
  EXPECT_EQ(m->URL, "https://cdn.example.test/p");
  EXPECT_EQ(m->SHA256, "ab");

  // Null leaves a field at its empty or zero value, and absent keys are no error either; refusing
  // such values is left to validation.
  m = cacheParseManifest(R"({"version":null,"size":null,"url":"u"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Version, "");
  EXPECT_EQ(m->Size, 0);

  // A size must be written as an integer: 1e3 is refused although it equals 1000, and
  // 18446744073709551615 (2^64 - 1) does not fit a signed 64-bit field. The rest have wrong types,
  // a top-level array, or text that is not complete JSON.
  const char* refused[] = {
      R"({"size":1.5})",  R"({"size":"10"})",  R"({"size":1e3})",     R"({"size":18446744073709551615})",
      R"({"version":5})", R"({"url":true})",   R"({"sha256":["a"]})", R"([1,2])",
      "not json",         R"({"version":"1")",
  };
  for (const char* doc : refused) {
    auto r = cacheParseManifest(doc);
    ASSERT_FALSE(r) << doc;
    // A parse failure must not look like a validation failure, so its message has to differ from
    // the validator's.
    EXPECT_NE(r.error().message, std::string(kMsgManifestInvalid)) << doc;
    EXPECT_FALSE(r.error().message.empty());
  }
}

class ManifestServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.http().Get("/manifest", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      cacheControl.push_back(req.get_header_value("Cache-Control"));
      res.status = status;
      res.set_content(body, "application/json");
    });
    // This hop records nothing, so cacheControl gets one entry per fetch, made by the final
    // request.
    server.http().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("https://mirror.example.test/manifest", 301);
    });
    server.start();
  }
  // May be called while the server runs; the next request sees body and status change together.
  void answer(std::string b, int s = 200) {
    std::lock_guard lock(mu);
    body = std::move(b);
    status = s;
  }
  Result<cacheManifest> fetch(const std::string& url) {
    return cacheFetchManifest(CancelToken(), url, server.options());
  }

  test::HttpsServer server;
  std::mutex mu;
  std::vector<std::string> cacheControl;
  int status = 200;
  std::string body;
};

TEST_F(ManifestServerTest, FetchesValidatesAndAsksForAFreshCopy) {
  // The raw string stops just after the hash's opening quote; the closing quote and brace are
  // appended after the 64 digits.
  const std::string doc =
      R"({"version":"v7","updated":"","size":10,"url":"https://cdn.example.test/p.zip","sha256":")" +
      std::string(64, 'c') + "\"}";
  answer(doc);
  for (const char* url : {"https://cdn.example.test/manifest", "https://cdn.example.test/moved"}) {
    auto m = fetch(url);
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->Version, "v7");
    EXPECT_EQ(m->Size, 10);
  }
  {
    std::lock_guard lock(mu);
    // The second entry comes from the fetch through /moved, so it proves that the header survives
    // a redirect to another host.
    EXPECT_EQ(cacheControl, (std::vector<std::string>{"no-cache", "no-cache"}));
  }

  // Exactly 65,536 bytes are read; one more is too large.
  const std::string full = doc + std::string(kMaxManifestBytes - doc.size(), ' ');
  // Trailing spaces are legal JSON whitespace, so the padding changes the size of the document and
  // not its meaning.
  answer(full);
  EXPECT_EQ(outcome(fetch("https://cdn.example.test/manifest")), "ok");
  answer(full + " ");
  EXPECT_EQ(outcome(fetch("https://cdn.example.test/manifest")), std::string(kMsgManifestTooLarge));

  // A fetch also validates what it parsed: a manifest served correctly is still refused for its
  // plain http package address.
  answer(R"({"version":"v7","size":10,"url":"http://cdn.example.test/p.zip","sha256":")" + std::string(64, 'c') +
         "\"}");
  EXPECT_EQ(outcome(fetch("https://cdn.example.test/manifest")), std::string(kMsgNotPublicHTTPS));
  answer(R"({"version":"..","size":10,"url":"https://cdn.example.test/p.zip","sha256":"c"})");
  EXPECT_EQ(outcome(fetch("https://cdn.example.test/manifest")), std::string(kMsgManifestInvalid));

  // The body is the valid document again, so the status alone causes this failure.
  answer(doc, 503);
  EXPECT_EQ(outcome(fetch("https://cdn.example.test/manifest")), "Manifest cache HTTP 503.");
}

TEST_F(ManifestServerTest, RefusedAddressMakesNoRequest) {
  EXPECT_EQ(outcome(fetch("http://cdn.example.test/manifest")), std::string(kMsgNotPublicHTTPS));
  EXPECT_EQ(outcome(fetch("https://127.0.0.1/manifest")), std::string(kMsgIPLiteral));
  // No lookup was recorded, so both addresses were refused before name resolution, not at the
  // connection.
  EXPECT_TRUE(server.lookups().empty());
}

}  // namespace
}  // namespace ovk::servercache
