// Showing a folder, or a file selected in its folder, in the desktop's file
// manager. On Linux that is the freedesktop FileManager1 D-Bus service, with
// the default handler for folders as the fallback.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/process.h"

namespace ovk::servercache {

// Fails when cacheSafePath refuses the path or no file manager could be
// started; never waits for the file manager's window.
Status cacheExplorer(platform::ProcessRunner& runner, std::string_view path, bool select);

// "file://" + the path with every byte outside the unreserved set and "/"
// percent-encoded, so the URI is also safe inside a D-Bus text literal.
std::string cacheFileURI(std::string_view path);

// The gdbus argument list that asks the file manager to show the item.
std::vector<std::string> cacheFileManagerCall(std::string_view path, bool select);

}  // namespace ovk::servercache
