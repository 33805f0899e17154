// What ovk-admin publishes (the package, its manifest, the status document)
// is served straight from the folder it is written to, so a file is never
// seen half written: it is written under a temporary name in the same
// folder, flushed, and renamed over the old one in one step.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/fs.h"

namespace ovk::admin {

// A temporary file beside its destination, removed unless it was placed.
class OutputFile {
 public:
  // Reserves ".NAME.<digits>.tmp" in dir (an existing folder) for NAME.
  static Result<OutputFile> reserve(std::string_view dir, std::string_view name, std::uint32_t mode = 0644);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  const std::string& path() const { return path_; }
  // The open file; libzip and other writers that reopen by path close it first.
  platform::File& file() { return file_; }

  // Flushes the finished file to stable storage, renames it over dest (in the
  // same folder) and makes the rename durable.
  Status place(const std::string& dest);

 private:
  OutputFile(platform::File file, std::string dir) : file_(std::move(file)), path_(file_.path()), dir_(std::move(dir)) {}

  platform::File file_;
  std::string path_;  // empty once placed
  std::string dir_;
};

// bytes as the whole of dest, replacing what was there in one step; on any
// failure dest is left as it was.
Status replaceFile(const std::string& dest, std::string_view bytes, std::uint32_t mode = 0644);

}  // namespace ovk::admin
