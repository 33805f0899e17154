// The page (HTML, CSS, scripts, picture, music) compiled into the binary.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace ovk::page {

struct Asset {
  std::string_view path;  // relative to the page root, "/"-separated, e.g. "assets/ambience.mp3"
  std::string_view mime;
  std::span<const unsigned char> bytes;
};

std::span<const Asset> allAssets();

// Looks a request path up ("/" and "" mean index.html; a leading "/" is ignored).
const Asset* findAsset(std::string_view path);

}  // namespace ovk::page
