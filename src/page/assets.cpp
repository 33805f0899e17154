/*
 * Finds a compiled-in asset by exact, case-sensitive path once query and fragment are cut: "/?x"
 * gives "index.html", an unknown path nullptr.
 */
#include "page/assets.h"

namespace ovk::page {

const Asset* findAsset(std::string_view path) {
  auto q = path.find_first_of("?#");
  if (q != std::string_view::npos) path = path.substr(0, q);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  for (const Asset& a : allAssets()) {
    if (a.path == path) return &a;
  }
  return nullptr;
}

}  // namespace ovk::page
