/*
 * Turns a JSON document fetched over HTTPS into a checked cacheManifest, and writes one back out
 * as JSON. A fetch checks the address, reads the body under a size cap, decodes it and then
 * applies the field rules. Decoding checks JSON types alone, so a caller of cacheParseManifest
 * must run cacheValidateManifest before relying on the values. Failures come back as Result or
 * Status errors.
 */
#include "servercache/manifest.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "common/json_decode.h"
#include "common/text.h"
#include "servercache/policy.h"

namespace ovk::servercache {

namespace {

const char* typeName(const nlohmann::ordered_json& j) {
  if (j.is_number_float()) return "number";
  return j.type_name();
}

Error fieldTypeError(std::string_view key, const nlohmann::ordered_json& j, std::string_view want) {
  return Error("json: cannot unmarshal " + std::string(typeName(j)) + " into manifest field \"" + std::string(key) +
               "\" of type " + std::string(want));
}

}  // namespace

std::string cacheManifestFault(const cacheManifest& m) {
  // Static, so each pattern is compiled once, on the first call.
  static const RE2 versionRe("^[A-Za-z0-9_.-]{1,40}$");
  static const RE2 hashRe("^[a-fA-F0-9]{64}$");
  if (!RE2::FullMatch(m.Version, versionRe)) return "\"version\" must match ^[A-Za-z0-9_.-]{1,40}$";
  // The pattern allows dots, so these two names would otherwise pass.
  if (m.Version == "." || m.Version == "..") return "\"version\" must not be \".\" or \"..\"";
  // A manifest without a size keeps the default 0 and fails here.
  if (m.Size < 1 || m.Size > kMaxPackageSize) return "\"size\" must be an integer from 1 to 214748364800";
  if (!RE2::FullMatch(m.SHA256, hashRe)) return "\"sha256\" must be 64 hexadecimal digits";
  return {};
}

Status cacheValidateManifest(const cacheManifest& m) {
  if (!cacheManifestFault(m).empty()) return Error(kMsgManifestInvalid);
  return cacheHTTPS(m.URL);
}

Result<cacheManifest> cacheParseManifest(std::string_view body) {
  // Ordered, so that when two keys differ only in case the later one wins.
  nlohmann::ordered_json doc;
  try {
    doc = nlohmann::ordered_json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return Error(e.what());
  }
  cacheManifest m;
  // A bare null gives an empty manifest, which validation then rejects for its empty version.
  if (doc.is_null()) return m;
  if (!doc.is_object()) return Error("json: cannot unmarshal " + std::string(typeName(doc)) + " into manifest object");
  struct TextField {
    const char* key;
    std::string* dest;
  };
  const TextField texts[] = {{"version", &m.Version}, {"updated", &m.Updated}, {"url", &m.URL}, {"sha256", &m.SHA256}};
  for (const auto& [key, value] : doc.items()) {
    if (equalsIgnoringCase(key, "size")) {
      if (value.is_null()) continue;
      // Tested first because is_number_integer is also true for unsigned values.
      // 9223372036854775808, one above INT64_MAX, is refused here instead of turning negative in
      // the cast.
      if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
          return fieldTypeError("size", value, "int64");
        }
        m.Size = static_cast<std::int64_t>(value.get<std::uint64_t>());
      } else if (value.is_number_integer()) {
        m.Size = value.get<std::int64_t>();
      } else {
        // Fractions and exponents are parsed as floats, so even 1.0 ends here.
        return fieldTypeError("size", value, "int64");
      }
      continue;
    }
    for (const auto& f : texts) {
      if (!equalsIgnoringCase(key, f.key)) continue;
      // Null keeps what an earlier spelling of the key stored.
      if (value.is_null()) break;
      if (!value.is_string()) return fieldTypeError(f.key, value, "string");
      *f.dest = value.get<std::string>();
      break;
    }
  }
  return m;
}

Result<cacheManifest> cacheFetchManifestWithClient(const CancelToken& cancel, std::string_view url,
                                                   net::HTTPClient& client) {
  if (auto st = cacheHTTPS(url); !st) return st.error();
  net::Request req{std::string(url), {{"Cache-Control", "no-cache"}}};
  auto resp = client.get(cancel, req);
  if (!resp) return resp.error();
  if (resp->status != 200) return Error("Manifest cache HTTP " + std::to_string(resp->status) + ".");
  std::string body;
  char buf[16384];
  while (body.size() <= kMaxManifestBytes) {
    // Asks for at most one byte past the cap. After 65536 bytes the next read wants 1: a 0 means
    // the body fits exactly, while one more byte makes 65537 and is refused below.
    std::size_t want = std::min(sizeof buf, kMaxManifestBytes + 1 - body.size());
    auto n = resp->body->read(buf, want);
    if (!n) return n.error();
    if (*n == 0) break;
    body.append(buf, *n);
  }
  if (body.size() > kMaxManifestBytes) return Error(kMsgManifestTooLarge);
  auto m = cacheParseManifest(body);
  if (!m) return m.error();
  if (auto st = cacheValidateManifest(*m); !st) return st.error();
  return m;
}

Result<cacheManifest> cacheFetchManifest(const CancelToken& cancel, std::string_view url,
                                         const net::GuardedClientOptions& options) {
  if (auto st = cacheHTTPS(url); !st) return st.error();
  // The time limit spans the body too, which is read to its end inside the call below, while the
  // client is still alive.
  auto client = cacheHTTPClient(kManifestTimeout, options);
  return cacheFetchManifestWithClient(cancel, url, *client);
}

// The version goes in unchanged, so it must have passed validation, whose pattern excludes path
// separators.
std::string cachePackageFileName(std::string_view version) { return "ovk-cache-" + std::string(version) + ".zip"; }

// Uses the same keys that cacheParseManifest reads, so the output can be decoded again.
nlohmann::json toJSON(const cacheManifest& m) {
  return nlohmann::json{
      {"version", m.Version}, {"updated", m.Updated}, {"size", m.Size}, {"url", m.URL}, {"sha256", m.SHA256}};
}

}  // namespace ovk::servercache
