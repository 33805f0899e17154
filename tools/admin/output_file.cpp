/*
 * Writes a file under a temporary name and renames it over its destination once it is complete.
 * The order is reserve, write, place; an object destroyed before place succeeds takes its
 * temporary file with it. replaceFile runs the whole sequence for bytes already in memory.
 */
#include "output_file.h"

#include "platform/paths.h"

namespace ovk::admin {

Result<OutputFile> OutputFile::reserve(std::string_view dir, std::string_view name, std::uint32_t mode) {
  auto f = platform::createUniqueFile(dir, "." + std::string(name) + ".", ".tmp", mode);
  if (!f) return f.error();
  return OutputFile(std::move(*f), std::string(dir));
}

// The source's path is cleared because a moved-from string may keep its text, and its destructor
// would then delete the file this object now owns.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)), dir_(std::move(other.dir_)) {
  other.path_.clear();
}

OutputFile::~OutputFile() {
  (void)file_.close();
  if (!path_.empty()) (void)platform::removeFile(path_);
}

Status OutputFile::place(const std::string& dest) {
  if (!file_.isOpen()) {
    // Written by someone who opened it by name: reopened to flush it.
    auto f = platform::openFile(path_, platform::OpenMode::Read);
    if (!f) return f.error();
    file_ = std::move(*f);
  }
  if (auto s = file_.sync(); !s) return s;
  if (auto s = file_.close(); !s) return s;
  if (auto s = platform::renameReplace(path_, dest); !s) return s;
  // Cleared only after the rename: an earlier failure leaves the path for the destructor to
  // remove. If syncDir then fails, the new file is already in place.
  path_.clear();
  return platform::syncDir(dir_);
}

Status replaceFile(const std::string& dest, std::string_view bytes, std::uint32_t mode) {
  std::string dir = platform::parentPath(dest);
  if (dir.empty()) dir = ".";
  auto out = OutputFile::reserve(dir, platform::baseName(dest), mode);
  if (!out) return out.error();
  if (auto s = out->file().writeAll(bytes); !s) return s;
  return out->place(dest);
}

}  // namespace ovk::admin
