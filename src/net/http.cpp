/*
 * Keeps a body in memory and reads lengths and bytes for the other clients. bufferedResponse hands
 * its string to a body that remembers how far it has been read. readBody drains that body, or a
 * streamed one, with the same loop until a read gives 0.
 */
#include "net/http.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/text.h"

namespace ovk::net {

namespace {

class MemoryBody final : public Body {
 public:
  explicit MemoryBody(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<std::size_t> read(char* buf, std::size_t n) override {
    std::size_t k = std::min(n, bytes_.size() - at_);
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (equalsIgnoringCase(n, name)) return v;
  }
  return std::nullopt;
}

Response bufferedResponse(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::make_unique<MemoryBody>(std::move(body));
  return r;
}

Result<std::string> readBody(Body& body, std::size_t limit) {
  std::string out;
  char buf[65536];
  while (out.size() < limit) {
    // Asking only for the space left keeps the result within limit: for 70000, a full first read
    // of 65536 leaves at most 4464.
    auto n = body.read(buf, std::min(sizeof buf, limit - out.size()));
    if (!n) return n.error();
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

std::int64_t declaredLength(const Headers& headers) {
  std::int64_t length = -1;
  for (const auto& [name, value] : headers) {
    if (equalsIgnoringCase(name, "Transfer-Encoding")) return -1;
    if (equalsIgnoringCase(name, "Content-Length")) {
      // all_of accepts an empty value, on which stoll would throw; 18 digits always fit in 64
      // bits.
      if (value.empty() || value.size() > 18 ||
          !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return -1;
      }
      length = std::stoll(value);
    }
  }
  return length;
}

}  // namespace ovk::net
