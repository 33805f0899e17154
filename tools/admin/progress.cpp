/*
 * Turns running byte and file totals into a single terminal line. addBytes and fileDone raise a
 * total and ask for a draw, which kRedraw throttles; finish forces a last draw so the final totals
 * show, and the destructor calls it, so an early return still ends the line. The counters have no
 * lock, so calls must not overlap between threads.
 */
#include "progress.h"

#include <cstdio>

#include "platform/console.h"

namespace ovk::admin {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(200);

std::string clock(double seconds) {
  // The negated test also catches NaN, and the -1 that draw passes while there is no rate yet.
  // 359999 is 99:59:59.
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  auto s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

std::string humanBytes(double bytes) {
  static const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t u = 0;
  // Stops at the last unit, so 2048 TiB stays "2048.0 TiB".
  while (bytes >= 1024 && u + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++u;
  }
  char buf[32];
  if (u == 0) std::snprintf(buf, sizeof buf, "%.0f %s", bytes, kUnits[u]);
  else std::snprintf(buf, sizeof buf, "%.1f %s", bytes, kUnits[u]);
  return buf;
}

Progress::Progress(std::string what, std::uint64_t totalBytes, std::uint64_t totalFiles)
    : what_(std::move(what)),
      totalBytes_(totalBytes),
      totalFiles_(totalFiles),
      enabled_(platform::stderrIsTerminal()),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() { finish(); }

void Progress::addBytes(std::uint64_t n) {
  bytes_ += n;
  draw(false);
}

void Progress::fileDone() {
  ++files_;
  draw(false);
}

void Progress::finish() {
  // Makes a second call do nothing, as when the destructor follows an explicit finish.
  if (!enabled_) return;
  draw(true);
  if (drawn_) std::fputc('\n', stderr);
  enabled_ = false;
}

void Progress::draw(bool force) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (!force && now - last_ < kRedraw) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double rate = elapsed > 0 ? static_cast<double>(bytes_) / elapsed : 0;
  // The min keeps the unsigned subtraction from wrapping when more bytes arrive than were
  // announced.
  const double left = rate > 0 ? static_cast<double>(totalBytes_ - std::min(bytes_, totalBytes_)) / rate : -1;
  const double pct = totalBytes_ ? 100.0 * static_cast<double>(bytes_) / static_cast<double>(totalBytes_) : 100.0;
  std::fprintf(stderr, "\r\033[K%s %5.1f%%  %s / %s  %llu/%llu files  %s/s  %s left", what_.c_str(), pct,
               humanBytes(static_cast<double>(bytes_)).c_str(), humanBytes(static_cast<double>(totalBytes_)).c_str(),
               static_cast<unsigned long long>(files_), static_cast<unsigned long long>(totalFiles_),
               humanBytes(rate).c_str(), clock(left).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace ovk::admin
