// libFuzzer entry for the minidump signature reader: any bytes, as a dump of
// that size, must give a signature or an error value and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "crash/minidump.h"

namespace {

class MemorySource final : public ovk::crash::crashByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  ovk::Status readAt(std::uint64_t offset, char* buf, std::size_t n) override {
    // The reader promises never to ask outside the dump; trap if it does.
    if (offset > size_ || n > size_ - offset) __builtin_trap();
    std::memcpy(buf, data_ + offset, n);
    return {};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource src(data, size);
  auto sig = ovk::crash::crashSignatureRead(src);
  if (sig && sig->empty()) __builtin_trap();
  (void)ovk::crash::crashUTF16LE(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
