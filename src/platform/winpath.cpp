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

std::string cleanPath(std::string_view path) {
  std::string volume;
  bool rooted = false;
  if (hasDrive(path)) {
    volume = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  if (!path.empty() && isSeparator(path[0])) rooted = true;
  const auto parts = cleanElements(path, rooted, isSeparator);
  std::string out = volume;
  if (rooted) out += '\\';
  appendElements(out, parts, '\\');
  if (out.empty()) return ".";
  return out;
}

bool isReservedDeviceName(std::string_view name) {
  const std::string stem = upperASCII(name.substr(0, name.find('.')));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

std::string parentPath(std::string_view path) {
  std::string c = cleanPath(path);
  auto pos = c.rfind('\\');
  if (pos == std::string::npos) return hasDrive(c) ? c.substr(0, 2) : ".";
  if (pos == 2 && hasDrive(c)) return c.substr(0, 3);
  if (pos == 0) return "\\";
  return c.substr(0, pos);
}

}  // namespace ovk::platform::win
