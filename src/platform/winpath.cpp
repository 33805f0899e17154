#include "platform/winpath.h"

#include <cctype>
#include <vector>

#include "common/text.h"
#include "platform/path_elements.h"

namespace ovk::platform::win {

namespace {
bool hasDrive(std::string_view p) {
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}
}  // namespace

bool isLocalAbsolute(std::string_view path) {
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return false;
  return path.size() >= 3 && hasDrive(path) && isSeparator(path[2]);
}

namespace {

// The next element of p from i on, past any separators before it; i moves
// past it.
std::string_view nextElement(std::string_view p, std::size_t& i) {
  while (i < p.size() && isSeparator(p[i])) ++i;
  const std::size_t start = i;
  while (i < p.size() && !isSeparator(p[i])) ++i;
  return p.substr(start, i - start);
}

}  // namespace

Volume splitVolume(std::string_view path) {
  if (hasDrive(path)) return {std::string(path.substr(0, 2)), path.substr(2)};
  if (path.size() < 2 || !isSeparator(path[0]) || !isSeparator(path[1])) return {{}, path};
  // "\\server\share", or a device path: "\\?\" or "\\.\" and the
  // volume's name ("C:", "Volume{...}"), or "UNC", server and share.
  std::size_t i = 2;
  std::vector<std::string_view> names{nextElement(path, i)};
  std::size_t count = 2;
  if (names[0] == "?" || names[0] == ".") {
    names.push_back(nextElement(path, i));
    count = upperASCII(names[1]) == "UNC" ? 4 : 2;
  }
  while (names.size() < count) names.push_back(nextElement(path, i));
  std::string volume = "\\\\";
  for (auto name : names) {
    if (name.empty()) break;
    if (volume.size() > 2) volume += '\\';
    volume.append(name);
  }
  return {std::move(volume), path.substr(i)};
}

std::string cleanPath(std::string_view path) {
  auto [volume, rest] = splitVolume(path);
  // A network or device volume has no working folder of its own: what
  // follows it is always rooted there.
  const bool network = volume.size() > 2 && isSeparator(volume[0]);
  const bool rooted = network || (!rest.empty() && isSeparator(rest[0]));
  const auto parts = cleanElements(rest, rooted, isSeparator);
  std::string out = std::move(volume);
  if (rooted) out += '\\';
  appendElements(out, parts, '\\');
  if (out.empty()) return ".";
  return out;
}

bool isReservedDeviceName(std::string_view name) {
  // Windows reads the stem up to the first dot and drops the spaces at its
  // end: "CON .txt" and "AUX  .log" are the console and the AUX device.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = upperASCII(stem);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  // The superscript digits one to three (U+00B9, U+00B2, U+00B3 in UTF-8)
  // name the same ports: "COM¹" is COM1.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::string parentPath(std::string_view path) {
  const std::string c = cleanPath(path);
  const std::size_t volume = splitVolume(c).volume.size();
  const auto pos = c.rfind('\\');
  // "C:x" and "x": the drive's working folder, or ours.
  if (pos == std::string::npos) return volume > 0 ? c.substr(0, volume) : ".";
  // Right after the volume ("C:\", "\\nas\www\", "\"): the root is its own
  // parent.
  if (pos <= volume) return c.substr(0, pos + 1);
  return c.substr(0, pos);
}

}  // namespace ovk::platform::win
