#include "common/ip_address.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace ovk {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts of 0..255 without leading zeros: the dotted-decimal form,
// and the only IPv4 tail an IPv6 address may have.
std::optional<std::array<std::uint8_t, 4>> parseIPv4(std::string_view s) {
  std::array<std::uint8_t, 4> out{};
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
    std::size_t start = i;
    int v = 0;
    while (i < s.size() && isDigit(s[i]) && i - start < 3) v = v * 10 + (s[i++] - '0');
    std::size_t len = i - start;
    if (len == 0 || v > 255 || (len > 1 && s[start] == '0')) return std::nullopt;
    out[part] = static_cast<std::uint8_t>(v);
  }
  if (i != s.size()) return std::nullopt;
  return out;
}

// Every spelling inet_aton takes, which is what resolvers hand to connect:
// one to four parts, each decimal, octal (leading 0) or hex (0x); the last
// part fills the bytes left ("127.1", "2130706433", "0x7f.0.0.1").
std::optional<std::array<std::uint8_t, 4>> parseIPv4Numbers(std::string_view s) {
  std::uint64_t parts[4] = {};
  int count = 0;
  std::size_t i = 0;
  for (;;) {
    if (count == 4 || i >= s.size()) return std::nullopt;
    int base = 10;
    if (s[i] == '0') {
      base = 8;
      if (i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
      }
    }
    std::size_t start = i;
    std::uint64_t v = 0;
    for (; i < s.size() && s[i] != '.'; ++i) {
      int d = hexValue(s[i]);
      if (d < 0 || d >= base) return std::nullopt;
      v = v * base + d;
      if (v > 0xffffffffULL) return std::nullopt;
    }
    if (i == start && base != 8) return std::nullopt;  // "0x" or an empty part; a lone "0" is octal zero
    parts[count++] = v;
    if (i == s.size()) break;
    ++i;  // the dot
  }
  std::uint64_t value = 0;
  for (int k = 0; k < count - 1; ++k) {
    if (parts[k] > 0xff) return std::nullopt;
    value |= parts[k] << (8 * (3 - k));
  }
  const std::uint64_t tailMax = 0xffffffffULL >> (8 * (count - 1));
  if (parts[count - 1] > tailMax) return std::nullopt;
  value |= parts[count - 1];
  return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                     static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

using Bytes16 = std::array<std::uint8_t, 16>;

std::optional<Bytes16> parseIPv6(std::string_view s) {
  Bytes16 out{};
  int fill = 0;    // bytes written so far
  int gapAt = -1;  // byte index of "::"
  std::size_t i = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    gapAt = 0;
    i = 2;
    if (i == s.size()) return out;
  } else if (!s.empty() && s[0] == ':') {
    return std::nullopt;
  }
  while (i < s.size()) {
    // An IPv4 tail takes the last four bytes.
    std::size_t next = s.find(':', i);
    std::string_view group = s.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
    if (next == std::string_view::npos && group.find('.') != std::string_view::npos) {
      auto v4 = parseIPv4(group);
      if (!v4 || fill > 12) return std::nullopt;
      for (auto b : *v4) out[fill++] = b;
      i = s.size();
      break;
    }
    if (group.empty() || group.size() > 4 || fill > 14) return std::nullopt;
    int v = 0;
    for (char c : group) {
      int h = hexValue(c);
      if (h < 0) return std::nullopt;
      v = v * 16 + h;
    }
    out[fill++] = static_cast<std::uint8_t>(v >> 8);
    out[fill++] = static_cast<std::uint8_t>(v & 0xff);
    if (next == std::string_view::npos) {
      i = s.size();
      break;
    }
    i = next + 1;
    if (i < s.size() && s[i] == ':') {
      if (gapAt >= 0) return std::nullopt;  // only one "::"
      gapAt = fill;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return std::nullopt;  // trailing single ':'
    }
  }
  if (gapAt < 0) {
    if (fill != 16) return std::nullopt;
    return out;
  }
  if (fill == 16) return std::nullopt;  // "::" must stand for at least one group
  int tail = fill - gapAt;
  Bytes16 moved{};
  for (int k = 0; k < gapAt; ++k) moved[k] = out[k];
  for (int k = 0; k < tail; ++k) moved[16 - tail + k] = out[gapAt + k];
  return moved;
}

}  // namespace

std::optional<IPAddress> parseIPAddress(std::string_view text) {
  IPAddress out;
  if (text.find(':') != std::string_view::npos) {
    auto v6 = parseIPv6(text);
    if (!v6) return std::nullopt;
    out.v6 = true;
    out.bytes = *v6;
    return out;
  }
  auto v4 = parseIPv4Numbers(text);
  if (!v4) return std::nullopt;
  std::copy(v4->begin(), v4->end(), out.bytes.begin());
  return out;
}

bool isDottedDecimalIPv4(std::string_view text) { return parseIPv4(text).has_value(); }

std::optional<std::array<std::uint8_t, 4>> IPAddress::ipv4() const {
  std::array<std::uint8_t, 4> out{};
  const std::size_t from = v6 ? 12 : 0;
  if (v6) {
    bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
                  bytes[10] == 0xff && bytes[11] == 0xff;
    if (!mapped) return std::nullopt;
  }
  std::copy(bytes.begin() + from, bytes.begin() + from + 4, out.begin());
  return out;
}

// The form inet_ntop writes, built here so the address stays free of any
// system's socket headers: dotted decimal; for IPv6 lower-case groups with
// the first longest run of two or more zero groups written "::", and the
// last four bytes dotted in an IPv4-mapped or IPv4-compatible address.
std::string IPAddress::text() const {
  char buf[8];
  if (!v6) {
    std::snprintf(buf, sizeof buf, "%u", bytes[0]);
    std::string out = buf;
    for (int k = 1; k < 4; ++k) {
      std::snprintf(buf, sizeof buf, ".%u", bytes[k]);
      out += buf;
    }
    return out;
  }
  unsigned words[8];
  for (int k = 0; k < 8; ++k) words[k] = (unsigned{bytes[2 * k]} << 8) | bytes[2 * k + 1];
  int bestBase = -1, bestLen = 0;
  for (int k = 0; k < 8;) {
    if (words[k] != 0) {
      ++k;
      continue;
    }
    int start = k;
    while (k < 8 && words[k] == 0) ++k;
    if (k - start > bestLen) {
      bestBase = start;
      bestLen = k - start;
    }
  }
  if (bestLen < 2) bestBase = -1;
  std::string out;
  for (int k = 0; k < 8; ++k) {
    if (bestBase >= 0 && k >= bestBase && k < bestBase + bestLen) {
      if (k == bestBase) out += ':';
      continue;
    }
    if (k != 0) out += ':';
    if (k == 6 && bestBase == 0 && (bestLen == 6 || (bestLen == 5 && words[5] == 0xffff))) {
      IPAddress tail;
      std::copy(bytes.begin() + 12, bytes.end(), tail.bytes.begin());
      return out + tail.text();
    }
    std::snprintf(buf, sizeof buf, "%x", words[k]);
    out += buf;
  }
  if (bestBase >= 0 && bestBase + bestLen == 8) out += ':';
  return out;
}

}  // namespace ovk
