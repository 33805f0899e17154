// The freedesktop side of showing an item in the file manager: the
// FileManager1 D-Bus service, asked through gdbus.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ovk::platform::xdg {

// "file://" + the path with every byte outside the unreserved set and "/"
// percent-encoded, so the URI is also safe inside a D-Bus text literal.
std::string fileURI(std::string_view path);

// The gdbus argument list that asks the file manager to show the item.
std::vector<std::string> fileManagerCall(std::string_view path, bool select);

}  // namespace ovk::platform::xdg
