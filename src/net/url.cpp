/*
 * Wraps libcurl's URL handle so that parsing, resolving and reading parts follow one set of rules.
 * parse fills a new handle, resolve fills a duplicate, and part copies text out. Copies of a URL
 * share one handle, which is freed with the last of them.
 */
#include "net/url.h"

#include <curl/curl.h>

namespace ovk::net {

struct URL::Handle {
  explicit Handle(CURLU* u) : u(u) {}
  ~Handle() { curl_url_cleanup(u); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  CURLU* u;
};

namespace {

// On an empty handle libcurl needs an absolute URL; on a filled one it resolves the text against
// what is there. The copy supplies the terminating NUL a string_view may lack.
bool setURL(CURLU* u, std::string_view text) {
  std::string owned(text);
  return curl_url_set(u, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  auto h = std::make_shared<Handle>(curl_url());
  if (!h->u || !setURL(h->u, text)) return std::nullopt;
  return URL(std::move(h));
}

std::optional<URL> URL::resolve(std::string_view reference) const {
  // Setting the reference changes the handle, so a duplicate takes it and this URL stays as it
  // was.
  auto h = std::make_shared<Handle>(curl_url_dup(h_->u));
  if (!h->u || !setURL(h->u, reference)) return std::nullopt;
  return URL(std::move(h));
}

std::optional<std::string> URL::part(Part which) const {
  CURLUPart p = CURLUPART_URL;
  unsigned flags = 0;
  switch (which) {
    case Part::Whole: p = CURLUPART_URL; break;
    case Part::Scheme: p = CURLUPART_SCHEME; break;
    case Part::User: p = CURLUPART_USER; break;
    case Part::Password: p = CURLUPART_PASSWORD; break;
    case Part::Host: p = CURLUPART_HOST; break;
    case Part::Port: p = CURLUPART_PORT; break;
    case Part::PortOrDefault: p = CURLUPART_PORT; flags = CURLU_DEFAULT_PORT; break;
    case Part::Fragment: p = CURLUPART_FRAGMENT; break;
  }
  char* out = nullptr;
  if (curl_url_get(h_->u, p, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

}  // namespace ovk::net
