// What an open file does the same on every platform: it moves, and it
// closes when it goes away; it is read whole and copied by the same loops;
// and new unique names.
#include <random>
#include <vector>

#include "platform/file_loops.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/unique_name.h"

namespace ovk::platform {

// The source is left at -1, so its destructor does not close the descriptor that now belongs to
// this object.
File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }

File& File::operator=(File&& o) noexcept {
  // Without this test a self-move would close the file and then mark it as not open.
  if (this != &o) {
    (void)close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

// A close error is lost here; a writer that must know about it calls close() itself first.
File::~File() { (void)close(); }

Result<std::string> readOpenedWhole(File& f, const EntryStatus& st, std::string_view path, std::uint64_t limit) {
  const auto tooLarge = [&] { return Error("read " + std::string(path) + ": file too large", ErrorKind::TooLarge); };
  if (!st.isRegular) return Error("open " + std::string(path) + ": not a regular file", ErrorKind::NotRegular);
  if (st.size > limit) return tooLarge();
  std::string out;
  // The size was held against limit above, so this reservation never exceeds limit.
  out.reserve(static_cast<std::size_t>(st.size));
  char buf[1 << 16];
  // Only a read of 0 bytes ends the loop, not st.size. With limit 100, a file of 60 bytes that has
  // grown to 150 passes the first test, but the first read that takes out past 100 gives TooLarge.
  for (;;) {
    auto n = f.read(buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) return out;
    out.append(buf, *n);
    // It may grow while we read.
    if (out.size() > limit) return tooLarge();
  }
}

// chunk must be above zero, since a read of no bytes counts as the end. After a failure, out keeps
// what was already written.
Status copyByReading(File& in, File& out, std::size_t chunk) {
  std::vector<char> buf(chunk);
  for (;;) {
    auto n = in.read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) return {};
    if (auto w = out.writeAll(std::string_view(buf.data(), *n)); !w) return w;
  }
}

Result<File> createUniqueFile(std::string_view dir, std::string_view prefix, std::string_view suffix,
                              std::uint32_t mode) {
  return createUniquelyNamed<File>(prefix, suffix, "open " + std::string(dir) + ": too many existing temporary files",
                                   [&](const std::string& name) { return createNewFile(joinPath(dir, name), mode); });
}

Result<std::string> createUniqueDir(std::string_view dir, std::string_view prefix) {
  return createUniquelyNamed<std::string>(prefix, "",
                                          "mkdir " + std::string(dir) + ": too many existing temporary folders",
                                          [&](const std::string& name) -> Result<std::optional<std::string>> {
                                            std::string path = joinPath(dir, name);
                                            auto made = createNewDir(path);
                                            if (!made) return made.error();
                                            // A taken name is answered with an empty optional,
                                            // which keeps it apart from a real failure.
                                            if (!*made) return std::optional<std::string>();
                                            return std::optional<std::string>(std::move(path));
                                          });
}

std::uint32_t randomU32() {
  // Each thread seeds its own generator on first use, so calls need no lock.
  thread_local std::mt19937 gen{std::random_device{}()};
  return static_cast<std::uint32_t>(gen());
}

}  // namespace ovk::platform
