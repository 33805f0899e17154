// An absolute URL read as its text writes it: the authority, the host and the
// port. Every address check (the community endpoints', the server cache's)
// and the buffered client's kept connections read URLs through this one
// reader, so they cannot disagree on where the host ends.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ovk::net {

struct WrittenURL {
  std::string scheme;  // as libcurl reads it, folded to lower case
  // Between "scheme://" and the first "/", "?", "#" or "\" (which a browser
  // takes for "/"): user information, host and port as written.
  std::string authority;
  // The host as written, without user information, port, the brackets of an
  // IPv6 literal or its zone: what the resolver will be given. libcurl's own
  // reading rewrites numeric spellings and percent escapes, so checks on it
  // would not judge what is dialled.
  std::string host;
  bool bracketed = false;  // the host is written in square brackets
  // A bracketed host's zone as written after "%25" ("eth0" of
  // "[fe80::1%25eth0]"), when the reader was asked to read zones; none when
  // it has no zone.
  std::optional<std::string> zone;
  // The authority is written with a percent escape or a byte >= 0x80 (outside
  // a zone read apart): a spelling that libcurl or the resolver (through IDN)
  // may turn into another host than the one written.
  bool encoded = false;
  // The port libcurl reads, which is the one dialled; "" when absent or empty.
  std::string port;
  // Any "@" in the authority, even with nothing before it ("https://@host"),
  // or a user or password that libcurl reads.
  bool hasUserInfo = false;
  bool hasFragment = false;  // a non-empty fragment
};

// Where the checks over the reader differ in what they read.
struct WrittenURLOptions {
  // A bracketed IPv6 host may carry a zone, read apart from the host (the
  // server cache judges such a host as a name); otherwise its "%" is one more
  // escape in the authority (the community endpoints refuse it as such).
  bool zones = false;
};

// Nothing when libcurl refuses the text as an absolute URL, or when no "//"
// follows the scheme: only then does a URL have an authority, though libcurl
// would also find a host in "https:/host" or "https:host".
std::optional<WrittenURL> readWrittenURL(std::string_view text, WrittenURLOptions options = {});

}  // namespace ovk::net
