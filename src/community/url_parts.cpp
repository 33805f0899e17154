#include "community/url_parts.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace ovk::community {

namespace {

struct URLDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};

std::optional<std::string> getPart(CURLU* u, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(u, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  return std::string(raw);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The authority as written: between "scheme://" and the first of "/?#".
std::string_view rawAuthority(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon + 1, 2) != "//") return {};
  auto rest = text.substr(colon + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

std::optional<URLParts> parseURLParts(std::string_view text) {
  // RFC 3986 only has a host where "//" follows the scheme; libcurl would
  // also take "https:/host" or "https:host" as naming a host.
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || text.substr(colon + 1, 2) != "//") return std::nullopt;

  std::unique_ptr<CURLU, URLDeleter> u(curl_url());
  if (!u) return std::nullopt;
  std::string owned(text);
  if (curl_url_set(u.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;

  URLParts p;
  p.scheme = lower(getPart(u.get(), CURLUPART_SCHEME).value_or(""));
  p.host = getPart(u.get(), CURLUPART_HOST).value_or("");
  if (p.host.size() >= 2 && p.host.front() == '[' && p.host.back() == ']') p.host = p.host.substr(1, p.host.size() - 2);
  // libcurl skips extra slashes ("https:///host"); to RFC 3986 the host
  // there is empty.
  if (rawAuthority(text).empty()) p.host.clear();
  p.port = getPart(u.get(), CURLUPART_PORT).value_or("");
  // Any "@" in the authority is user information, even an empty one
  // ("https://@host"), which the parser may not report as a user.
  p.hasUserInfo = rawAuthority(text).find('@') != std::string_view::npos ||
                  getPart(u.get(), CURLUPART_USER).has_value() || getPart(u.get(), CURLUPART_PASSWORD).has_value();
  p.hasFragment = !getPart(u.get(), CURLUPART_FRAGMENT).value_or("").empty();
  return p;
}

}  // namespace ovk::community
