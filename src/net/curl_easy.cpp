/*
 * Holds the libcurl steps the clients share: building lists, setting the common options, and
 * reading versions, errors and headers back. A handle borrows its lists and error buffer from the
 * caller, so a client that keeps the handle clears those pointers after the transfer.
 */
#include "net/curl_easy.h"

#include <algorithm>
#include <mutex>

#include "common/text.h"

namespace ovk::net::curl {

namespace {

}  // namespace

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Slist toSlist(const std::vector<std::string>& items) {
  Slist list;
  for (const auto& s : items) {
    curl_slist* next = curl_slist_append(list.get(), s.c_str());
    // A failed append leaves the old list intact, still owned by list and freed on return.
    if (!next) return nullptr;
    (void)list.release();
    // From the second item on, next is the same head pointer as before; without the release above,
    // reset would free the list just extended.
    list.reset(next);
  }
  return list;
}

Slist headerLines(const Headers& headers) {
  std::vector<std::string> lines;
  for (const auto& [k, v] : headers) lines.push_back(k + ": " + v);
  return toSlist(lines);
}

void setCommonOptions(CURL* h, const std::string& url, const EasyOptions& o) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // libcurl copies string options, so this temporary may end with the statement.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, std::string(o.protocols).c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty string turns proxies off even where the environment names one; null would not.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!o.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, std::string(o.caFile).c_str());
  if (o.connectTo) curl_easy_setopt(h, CURLOPT_CONNECT_TO, o.connectTo);
  if (o.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, o.headers);
  // Zero means no limit to libcurl, so a used-up budget of 0 or less becomes 1 ms.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, o.timeout.count())));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (o.errorBuffer) curl_easy_setopt(h, CURLOPT_ERRORBUFFER, o.errorBuffer);
}

void clearTransferPointers(CURL* h) {
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
}

int httpVersionOf(CURL* h) {
  long v = 0;
  curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &v);
  return v == CURL_HTTP_VERSION_2_0 ? 2 : v == CURL_HTTP_VERSION_3 ? 3 : 1;
}

Error transferError(CURLcode rc, const char* errorBuffer, bool canceled) {
  std::string cause = errorBuffer && errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(rc);
  ErrorKind kind = ErrorKind::Generic;
  if (rc == CURLE_OPERATION_TIMEDOUT) kind = ErrorKind::Timeout;
  // Set last, so a cancellation wins over a timeout.
  if (canceled) kind = ErrorKind::Canceled;
  return Error(std::move(cause), kind);
}

void HeaderBlock::take(std::string_view line) {
  // Each status line starts a new block. After "HTTP/1.1 100 Continue" the blank line leaves
  // complete false, since 100 is below 200; a following "HTTP/1.1 204 No Content" clears the
  // headers and sets status to 204.
  if (line.starts_with("HTTP/")) {
    headers.clear();
    auto sp = line.find(' ');
    status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
  } else if (trim(line).empty()) {
    if (status >= 200) complete = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
}

}  // namespace ovk::net::curl
