/*
 * Reduces a dump to one line, such as "Access Violation in a.dll+0x10". crashSignatureRead goes
 * from the header to the stream directory, then to the exception record and the module list,
 * following file offsets stored in the dump. Those bytes come through boundedRead and are decoded
 * by le32 and le64. A file without the magic bytes or without an exception stream still yields a
 * signature text, while sizes or offsets that don't fit yield an error.
 */
#include "crash/minidump.h"

#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "common/text.h"

namespace ovk::crash {

namespace {

constexpr std::uint32_t kStreamException = 6;
constexpr std::uint32_t kStreamModuleList = 4;
constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint64_t kDirEntrySize = 12;
constexpr std::uint64_t kExceptionSize = 32;
constexpr std::uint64_t kModuleRecordSize = 108;

std::uint32_t le32(const char* p) {
  // Bytes are widened as unsigned: a signed 0xFF would extend to 0xFFFFFFFF and overwrite the
  // higher bytes in the OR.
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(u[0]) | static_cast<std::uint32_t>(u[1]) << 8 |
         static_cast<std::uint32_t>(u[2]) << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

std::uint64_t le64(const char* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

// Every read of the reader goes through here: the length and position are
// checked against the file before any memory is taken for them, so a dump
// that lies about its sizes costs nothing.
Result<std::string> boundedRead(crashByteSource& src, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t size = src.size();
  // The order matters: once offset <= size is known, size - offset can't wrap. With size 100 and
  // offset 90, a length of 10 passes and 11 fails. Adding offset and length instead could
  // overflow.
  if (length > kMinidumpMaxRead || offset > size || length > size - offset) {
    return Error(kMsgMinidumpBroken);
  }
  std::string buf(static_cast<std::size_t>(length), '\0');
  if (length > 0) {
    if (auto st = src.readAt(offset, buf.data(), buf.size()); !st) return st.error();
  }
  return buf;
}

// The file name at the end of a Windows or POSIX path.
std::string lastPathElement(const std::string& path) {
  auto pos = path.find_last_of("\\/");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

Result<std::string> moduleName(crashByteSource& src, std::uint32_t nameOffset) {
  auto len = boundedRead(src, nameOffset, 4);
  if (!len) return len.error();
  const std::uint32_t n = le32(len->data());
  // The length counts bytes, not characters, so an odd value can't be whole UTF-16 units.
  if (n > kMinidumpMaxNameBytes || n % 2 != 0) return Error(kMsgMinidumpModuleName);
  // The offset is widened before adding 4, so one near the 32-bit limit doesn't wrap to the start
  // of the file.
  auto text = boundedRead(src, static_cast<std::uint64_t>(nameOffset) + 4, n);
  if (!text) return text.error();
  return lastPathElement(crashUTF16LE(*text));
}

}  // namespace

Status crashFileSource::readAt(std::uint64_t offset, char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    auto r = file_.readAt(offset + done, buf + done, n - done);
    if (!r) return r.error();
    // Zero bytes before n is reached means the file ended early, for example because it shrank
    // after its size was taken; without this test the loop would never finish.
    if (*r == 0) return Error("read " + file_.path() + ": unexpected end of file");
    done += *r;
  }
  return {};
}

std::string crashHex(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 16> buf{};
  std::size_t i = buf.size();
  // Digits are filled from the back, lowest first: 0x1A3 stores 3, A, 1 and returns "1A3". The
  // body runs once even for zero, and 16 slots hold any 64-bit value.
  do {
    buf[--i] = kDigits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  return std::string(buf.data() + i, buf.size() - i);
}

std::string crashExceptionName(std::uint32_t code) {
  switch (code) {
    case 0xC0000005:
      return "Access Violation";
    case 0x80000003:
      return "Breakpoint";
    case 0xC00000FD:
      return "Stack Overflow";
    case 0xC0000409:
      return "Stack Buffer Overrun";
    case 0xE06D7363:
      return "C++ Exception";
    case 0xC000001D:
      return "Illegal Instruction";
    case 0xC0000094:
      return "Integer Divide by Zero";
    default:
      return "Exception 0x" + crashHex(code);
  }
}

std::string crashUTF16LE(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // A trailing odd byte is dropped by the division.
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
  };
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const std::uint32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Worked pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
        // increment skips the low half, which is already consumed.
        appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    appendUTF8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

Result<std::string> crashSignatureRead(crashByteSource& src) {
  auto header = boundedRead(src, 0, kHeaderSize);
  if (!header) return header.error();
  if (std::memcmp(header->data(), "MDMP", 4) != 0) return std::string(kSigNotMinidump);
  const std::uint32_t streams = le32(header->data() + 8);
  const std::uint32_t dirOffset = le32(header->data() + 12);
  // Checked before the directory is read; at the limit of 4096 entries it takes 49152 bytes, well
  // under the read cap.
  if (streams > kMinidumpMaxStreams) return Error(kMsgMinidumpStreams);

  auto dir = boundedRead(src, dirOffset, streams * kDirEntrySize);
  if (!dir) return dir.error();
  // A type named twice: the later entry wins, as a plain map assignment gives.
  std::unordered_map<std::uint32_t, std::uint32_t> offsets;
  for (std::uint32_t i = 0; i < streams; ++i) {
    const char* e = dir->data() + i * kDirEntrySize;
    // The key is the stream type at byte 0 and the value its file offset at byte 8; the four bytes
    // between aren't used.
    offsets[le32(e)] = le32(e + 8);
  }

  auto exc = offsets.find(kStreamException);
  if (exc == offsets.end()) return std::string(kSigNoException);
  auto record = boundedRead(src, exc->second, kExceptionSize);
  if (!record) return record.error();
  const std::uint32_t code = le32(record->data() + 8);
  const std::uint64_t address = le64(record->data() + 24);
  const std::string name = crashExceptionName(code);

  if (auto mods = offsets.find(kStreamModuleList); mods != offsets.end()) {
    auto count = boundedRead(src, mods->second, 4);
    if (!count) return count.error();
    const std::uint32_t n = le32(count->data());
    if (n > kMinidumpMaxModules) return Error(kMsgMinidumpModules);
    // The product is computed in 64 bits, and 100000 records of 108 bytes make 10800000, which
    // still fits one bounded read.
    auto records = boundedRead(src, static_cast<std::uint64_t>(mods->second) + 4, n * kModuleRecordSize);
    if (!records) return records.error();
    for (std::uint32_t i = 0; i < n; ++i) {
      const char* m = records->data() + i * kModuleRecordSize;
      const std::uint64_t base = le64(m);
      const std::uint32_t imageSize = le32(m + 8);
      // The first test keeps the unsigned subtraction from wrapping. The end is exclusive: with
      // base 0x7000 and size 0x1000, address 0x7FFF matches and 0x8000 doesn't.
      if (base > address || address - base >= imageSize) continue;
      // The name is read just for the matching module, so a bad name elsewhere in the list does no
      // harm.
      auto file = moduleName(src, le32(m + 20));
      if (!file) return file.error();
      return name + " in " + *file + "+0x" + crashHex(address - base);
    }
  }
  // Reached when there is no module list or no module covers the address, so the absolute address
  // is shown.
  return name + " at 0x" + crashHex(address);
}

}  // namespace ovk::crash
