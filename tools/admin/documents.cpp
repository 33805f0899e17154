/*
 * Reads and decodes the admin's documents under the launcher's limits, and supplies the folders,
 * gates and wording the verbs share. readCommunityDocument builds on readDocument and reports
 * refusals itself, while readDocument and realFolder hand their errors back for the caller to
 * report.
 */
#include "documents.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cli.h"
#include "common/json_decode.h"
#include "community/default_config.h"
#include "community/get_json.h"
#include "community/network_service.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "servercache/install.h"

namespace ovk::admin {

Result<std::string> readDocument(std::string_view path, std::uint64_t limit) {
  auto st = platform::statEntry(path);
  if (!st) return st.error();
  if (st->isDir) return Error("is a folder, not a document");
  if (!st->isRegular) return Error("is not a regular file");
  auto file = platform::openFile(path, platform::OpenMode::Read);
  if (!file) return file.error();
  std::string out;
  std::string buf(65536, '\0');
  while (out.size() <= limit) {
    // Asks for no more than what is left up to limit + 1: with a limit of 65536, a full first read
    // is followed by a request for one byte. If that byte comes, the file is too large and the
    // loop ends.
    auto n = file->read(buf.data(), std::min<std::uint64_t>(buf.size(), limit + 1 - out.size()));
    if (!n) return n.error();
    if (*n == 0) break;
    out.append(buf.data(), *n);
  }
  return out;
}

std::optional<nlohmann::json> readCommunityDocument(const std::string& file, std::string_view afterRefusal) {
  auto text = readDocument(file, community::kMaxJSONBytes);
  if (!text) {
    complain(file, text.error().message);
    return std::nullopt;
  }
  auto doc = community::decodeJSONDocument(*text);
  if (!doc) {
    // The decoder's message tells the size refusal apart; its other errors are all reported as
    // "not one JSON object".
    const std::string why = doc.error().message == community::kMsgJSONTooLarge
                                ? "larger than the launcher's limit of 1048576 bytes"
                                : "not one JSON object";
    complain(file, why + std::string(afterRefusal) + launcherSays(doc.error().message));
    return std::nullopt;
  }
  return std::move(*doc);
}

Result<std::string> realFolder(std::string_view path) {
  // With a null buffer realpath allocates the result, which must be released with free. The path
  // is copied because a string_view need not end in a null byte.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(std::string(path).c_str(), nullptr), &std::free);
  if (!real) return Error(std::strerror(errno));
  auto st = platform::statEntry(real.get());
  if (!st) return st.error();
  if (!st->isDir) return Error("is not a folder");
  return std::string(real.get());
}

std::string judgeTarget(std::string_view realDir) {
  return platform::joinPath(realDir, servercache::kServerCacheRel);
}

nlohmann::json launcherGates() {
  nlohmann::json base;
  // If the built-in configuration does not parse, the view is made from an empty object.
  if (!parseJSON(community::defaultConfigBytes(), base)) base = nlohmann::json::object();
  return community::networkConfigView(base, nlohmann::json::object())["gates"];
}

std::string launcherSays(std::string_view message) { return " (the launcher says: \"" + std::string(message) + "\")"; }

}  // namespace ovk::admin
