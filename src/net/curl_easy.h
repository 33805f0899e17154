// The one libcurl wrapper: global set-up, owning handles, and the options
// every request of the launcher carries whatever its policy (HTTPS only unless
// a client says otherwise,
// certificates checked against the host name, no proxy taken from the
// environment, no redirect followed by libcurl, no signals).
#pragma once
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "net/http.h"

namespace ovk::net::curl {

void globalInit();

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist toSlist(const std::vector<std::string>& items);
// "Name: value" lines.
Slist headerLines(const Headers& headers);

struct EasyOptions {
  std::string_view caFile;        // empty: the system's trust store
  curl_slist* connectTo = nullptr;  // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" entries
  curl_slist* headers = nullptr;
  std::chrono::milliseconds timeout{0};  // the whole transfer; at least 1 ms
  char* errorBuffer = nullptr;           // CURL_ERROR_SIZE bytes
  std::string_view protocols = "https";  // libcurl's list of the schemes a request may use
};

// The options every transfer carries; the lists and buffers given must
// outlive the transfer (clearTransferPointers drops them from the handle).
void setCommonOptions(CURL* h, const std::string& url, const EasyOptions& options);
void clearTransferPointers(CURL* h);

// 1 for HTTP/1.x, 2 for HTTP/2, 3 for HTTP/3 of the handle's last response.
int httpVersionOf(CURL* h);

// The cause of a failed transfer: libcurl's detailed message when it gave one.
Error transferError(CURLcode rc, const char* errorBuffer, bool canceled);

// The header block of the final response as libcurl hands it over line by
// line; the blocks of interim (1xx) responses are dropped.
struct HeaderBlock {
  int status = 0;
  bool complete = false;
  Headers headers;
  void take(std::string_view line);
};

}  // namespace ovk::net::curl
