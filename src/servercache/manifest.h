// The manifest that describes the server cache package.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/cancel.h"
#include "servercache/cache_client.h"

namespace ovk::servercache {

inline constexpr std::string_view kMsgManifestInvalid =
    "Manifest cache harus berisi version, size, url HTTPS, dan sha256 yang valid.";
inline constexpr std::string_view kMsgManifestTooLarge = "Manifest cache terlalu besar.";
// "Manifest cache HTTP %d." is built by cacheFetchManifest.

inline constexpr std::int64_t kMaxPackageSize = 214748364800;  // 200 GiB
inline constexpr std::size_t kMaxManifestBytes = 65536;

struct cacheManifest {
  std::string Version;
  std::string Updated;
  std::int64_t Size = 0;
  std::string URL;
  std::string SHA256;
};

// Version, size range, hash form, then cacheHTTPS on the URL with its own message.
Status cacheValidateManifest(const cacheManifest& m);

// Which of the version, size and hash rules the manifest fails first, as
// the key and the rule in English (for the admin tool); empty when none.
std::string cacheManifestFault(const cacheManifest& m);

// Decodes a manifest document (keys without regard to case, unknown keys
// ignored, null leaves the field, text fields must be strings and size an
// integer) and validates it. The JSON reader's text on a decoding failure.
Result<cacheManifest> cacheParseManifest(std::string_view body);

// GET with Cache-Control: no-cache through a client of cacheHTTPClient (8 s).
Result<cacheManifest> cacheFetchManifest(const CancelToken& cancel, std::string_view url,
                                         const net::GuardedClientOptions& options = {});
Result<cacheManifest> cacheFetchManifestWithClient(const CancelToken& cancel, std::string_view url, net::HTTPClient& client);

// "ovk-cache-" + version + ".zip", the package's name in the cache folder.
std::string cachePackageFileName(std::string_view version);

nlohmann::json toJSON(const cacheManifest& m);

}  // namespace ovk::servercache
