/*
 * Looks up the embedded probe page's files by request path.
 */
#pragma once
#include <string_view>

#include "page/assets.h"

namespace ovk::windowprobe {
const page::Asset* findProbeAsset(std::string_view path);
}
