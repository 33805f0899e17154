// Minidump fixtures built byte by byte: a 32-byte header, the stream
// directory right after it, then each stream's bytes in order. Only what the
// signature reader looks at carries meaning; the rest is zero.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovk::test {

inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put64(std::string& b, std::size_t at, std::uint64_t v) {
  put32(b, at, static_cast<std::uint32_t>(v));
  put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}
inline std::string le32(std::uint32_t v) {
  std::string b;
  put32(b, 0, v);
  return b;
}

// UTF-16LE bytes of code units.
inline std::string utf16le(std::u16string_view s) {
  std::string b;
  for (char16_t c : s) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  return b;
}

struct ModuleSpec {
  std::uint64_t base = 0;
  std::uint32_t size = 0;
  std::u16string path;
  // Written as the name's length instead of the true byte count.
  std::optional<std::uint32_t> lengthField;
};

struct DumpShape {
  std::optional<std::uint32_t> code;  // exception stream when set
  std::uint64_t address = 0;
  std::optional<std::vector<ModuleSpec>> modules;  // module list stream when set
  std::uint32_t fillerStreams = 0;                 // extra streams of an unread type
};

class DumpBuilder {
 public:
  // Adds a stream of the given type and bytes; returns its offset once built.
  void stream(std::uint32_t type, std::string bytes) { streams_.push_back({type, std::move(bytes)}); }

  std::string build() const {
    std::string b(32, '\0');
    b.replace(0, 4, "MDMP");
    put32(b, 4, 0xA793);
    put32(b, 8, static_cast<std::uint32_t>(streams_.size()));
    put32(b, 12, 32);
    std::size_t at = 32 + streams_.size() * 12;
    b.resize(at, '\0');
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      put32(b, 32 + i * 12, streams_[i].first);
      put32(b, 32 + i * 12 + 4, static_cast<std::uint32_t>(streams_[i].second.size()));
      put32(b, 32 + i * 12 + 8, static_cast<std::uint32_t>(b.size()));
      b += streams_[i].second;
    }
    return b;
  }

 private:
  std::vector<std::pair<std::uint32_t, std::string>> streams_;
};

// A module list stream whose names follow the records inside the stream
// itself; `streamOffset` is where the stream will land in the file.
inline std::string moduleListStream(const std::vector<ModuleSpec>& mods, std::size_t streamOffset) {
  std::string s = le32(static_cast<std::uint32_t>(mods.size()));
  s.resize(4 + mods.size() * 108, '\0');
  for (std::size_t i = 0; i < mods.size(); ++i) {
    const std::size_t rec = 4 + i * 108;
    put64(s, rec, mods[i].base);
    put32(s, rec + 8, mods[i].size);
    put32(s, rec + 20, static_cast<std::uint32_t>(streamOffset + s.size()));
    const std::string name = utf16le(mods[i].path);
    s += le32(mods[i].lengthField.value_or(static_cast<std::uint32_t>(name.size())));
    s += name;
  }
  return s;
}

inline std::string exceptionStream(std::uint32_t code, std::uint64_t address) {
  std::string s(168, '\0');  // the full record; only code and address are read
  put32(s, 8, code);
  put64(s, 24, address);
  return s;
}

// A whole dump from a shape description: filler streams, then the exception, then modules.
inline std::string makeDump(const DumpShape& shape) {
  const std::size_t nStreams = shape.fillerStreams + (shape.code ? 1 : 0) + (shape.modules ? 1 : 0);
  std::size_t at = 32 + nStreams * 12;
  DumpBuilder d;
  for (std::uint32_t i = 0; i < shape.fillerStreams; ++i) {
    d.stream(7, std::string(8, 'f'));  // system info: never read
    at += 8;
  }
  if (shape.code) {
    auto s = exceptionStream(*shape.code, shape.address);
    at += s.size();
    d.stream(6, std::move(s));
  }
  if (shape.modules) d.stream(4, moduleListStream(*shape.modules, at));
  return d.build();
}

}  // namespace ovk::test
