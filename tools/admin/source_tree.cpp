/*
 * Walks a folder and sorts its items into entries to pack and offenders with a reason. The
 * callback given to cacheWalk tests each item in a fixed order, and the first test that fails
 * records the offender and returns success, so the walk goes on. Accepted items alone reach the
 * entries and totals, which the limits on the whole tree are then held against.
 */
#include "source_tree.h"

#include <filesystem>
#include <unordered_map>

#include "documents.h"
#include "pathguard/cache_paths.h"
#include "servercache/install.h"
#include "servercache/tree.h"

namespace ovk::admin {

namespace {

namespace sc = servercache;

// What an item that is neither a folder nor a regular file is, in words.
std::string specialKind(const std::string& path) {
  std::error_code ec;
  // symlink_status examines the link itself; status would follow it and report the target's type.
  auto st = std::filesystem::symlink_status(path, ec);
  if (ec) return "an item that cannot be examined";
  switch (st.type()) {
    case std::filesystem::file_type::symlink: return "a symbolic link";
    case std::filesystem::file_type::fifo: return "a named pipe (FIFO)";
    case std::filesystem::file_type::socket: return "a socket";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::character: return "a character device";
    default: return "a special file";
  }
}

// The English reading of the name guard's refusals.
std::string nameReason(const Error& e) {
  const std::string& m = e.message;
  std::string why;
  if (m == pathguard::kMsgNameInvalid) {
    why = "the name holds a ':' (drive letters and alternate data streams are refused)";
  } else if (m == pathguard::kMsgNameUnsafe) {
    why = "a name is unsafe on Windows: a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any "
          "extension), a trailing dot or space, or one of < > \" | ? *";
  } else if (m == pathguard::kMsgNameEscapes) {
    why = "the name leaves the server cache folder";
  } else if (m.starts_with(pathguard::kMsgCacheSymlink)) {
    why = "a symbolic link is on the way";
  } else {
    // Catches a message that matches none of the constants, so a new refusal of the guard still
    // gets a reason.
    why = "refused by the launcher's path guard";
  }
  return why + launcherSays(m);
}

}  // namespace

Result<SourceTree> scanSource(const std::string& root, std::string_view leaveOut) {
  SourceTree tree;
  // The case-folded destination of every item, as the installation compares
  // them, with the first name that claimed it.
  std::unordered_map<std::string, std::string> seen;
  // Only noted during the walk and reported once after it, rather than for every file past the
  // limit.
  bool tooLarge = false;
  auto walked = sc::cacheWalk(root, [&](const sc::TreeItem& item) -> Status {
    // The prefix must end at the name's end or at a slash: leaving out "out" skips "out" and
    // "out/a" but keeps "output". Skipped items claim no name in seen.
    if (!leaveOut.empty() && item.rel.starts_with(leaveOut) &&
        (item.rel.size() == leaveOut.size() || item.rel[leaveOut.size()] == '/'))
      return {};
    auto refuse = [&](std::string reason) { tree.offenders.push_back({item.rel, std::move(reason)}); };
    if (!item.isDir && !item.isRegular) {
      refuse(specialKind(item.path) + ": the launcher installs only folders and regular files" +
             launcherSays(sc::kMsgForbiddenType));
      return {};
    }
    // A backslash is a folder separator to the launcher: "a\b" would be
    // installed as the file b in a folder a, not as the file packed.
    if (item.rel.find('\\') != std::string::npos) {
      refuse("the name holds a backslash, which Windows reads as a folder separator");
      return {};
    }
    auto dest = pathguard::cacheWithin(root, item.rel);
    if (!dest) {
      refuse(nameReason(dest.error()));
      return {};
    }
    // emplace leaves an existing key alone, so it->second is the earlier name: after "Data",
    // "data" is refused and the message names "Data". Folders claim names as files do.
    auto [it, fresh] = seen.emplace(sc::cacheFoldCase(*dest), item.rel);
    if (!fresh) {
      refuse("differs only in letter case from \"" + it->second + "\", and Windows sees one path" +
             launcherSays(sc::kMsgDuplicatePath));
      return {};
    }
    // Tested before the sum, so an oversized file is reported by its own name and adds nothing to
    // totalBytes.
    if (item.size > sc::kMaxExtractedBytes) {
      refuse("larger than the launcher's 200 GiB limit" + launcherSays(sc::kMsgTooLargeExtracted));
      return {};
    }
    tree.entries.push_back({item.rel, item.path, item.isDir, item.isDir ? 0 : item.size});
    if (!item.isDir) {
      tree.totalBytes += item.size;
      ++tree.files;
      if (tree.totalBytes > sc::kMaxExtractedBytes) tooLarge = true;
    }
    return {};
  });
  // A failed walk returns its error alone; offenders gathered up to then are dropped.
  if (!walked) return walked.error();
  if (tooLarge) {
    tree.offenders.push_back(
        {"", "the files add up to more than the launcher's 200 GiB limit" + launcherSays(sc::kMsgTooLargeExtracted)});
  }
  // Counts accepted folders as well as files, but no refused items; a tree exactly at the limit
  // passes.
  if (tree.entries.size() > sc::kMaxPackageEntries) {
    tree.offenders.push_back({"", std::to_string(tree.entries.size()) +
                                      " files and folders, more than the launcher's limit of 1000000" +
                                      launcherSays(sc::kMsgTooManyEntries)});
  }
  return tree;
}

}  // namespace ovk::admin
