// The minidump signature reader, behind a small byte-source seam so that the
// reads it makes can be counted and the parser can be fuzzed from memory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"

namespace ovk::crash {

inline constexpr std::string_view kMsgMinidumpBroken = "Minidump rusak.";
inline constexpr std::string_view kMsgMinidumpStreams = "Terlalu banyak stream minidump.";
inline constexpr std::string_view kMsgMinidumpModules = "Terlalu banyak modul minidump.";
inline constexpr std::string_view kMsgMinidumpModuleName = "Nama modul minidump tidak valid.";
inline constexpr std::string_view kSigNotMinidump = "Bukan file minidump";
inline constexpr std::string_view kSigNoException = "Crash tanpa info exception";

// No single read is larger than this, whatever the dump claims.
inline constexpr std::uint64_t kMinidumpMaxRead = 16777216;
inline constexpr std::uint32_t kMinidumpMaxStreams = 4096;
inline constexpr std::uint32_t kMinidumpMaxModules = 100000;
inline constexpr std::uint32_t kMinidumpMaxNameBytes = 65536;

// Random access to the bytes of one dump.
class crashByteSource {
 public:
  virtual ~crashByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills exactly n bytes at offset; a short read is a failure.
  virtual Status readAt(std::uint64_t offset, char* buf, std::size_t n) = 0;
};

// A dump on disk, read through an open file.
class crashFileSource final : public crashByteSource {
 public:
  crashFileSource(platform::File& file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t size() const override { return size_; }
  Status readAt(std::uint64_t offset, char* buf, std::size_t n) override;

 private:
  platform::File& file_;
  std::uint64_t size_;
};

// The signature of the dump behind `src` (no path checks: crashSignature
// does those and then calls this).
Result<std::string> crashSignatureRead(crashByteSource& src);

// The name of an exception code, "Exception 0x%X" for codes outside the table.
std::string crashExceptionName(std::uint32_t code);
// UTF-16LE bytes to UTF-8; unpaired surrogates become U+FFFD.
std::string crashUTF16LE(std::string_view bytes);
// Upper-case hexadecimal without leading zeros ("0" for zero).
std::string crashHex(std::uint64_t v);

}  // namespace ovk::crash
