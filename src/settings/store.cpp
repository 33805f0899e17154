#include "settings/store.h"

#include <mutex>

#include "pathguard/safe_path.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "settings/json_format.h"

namespace ovk::settings {

namespace {

std::string compact(const nlohmann::json& j) { return j.dump(); }

// Compact text of a member value, keeping its own spelling: whitespace outside
// strings is dropped, everything else stays byte for byte.
std::string compactText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}

std::size_t skipString(std::string_view t, std::size_t i) {  // i at the opening quote
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') ++i;
    else if (t[i] == '"') return i + 1;
  }
  return t.size();
}

std::size_t skipValue(std::string_view t, std::size_t i) {
  if (t[i] == '"') return skipString(t, i);
  if (t[i] == '{' || t[i] == '[') {
    int depth = 0;
    for (; i < t.size(); ++i) {
      char c = t[i];
      if (c == '"') {
        i = skipString(t, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return t.size();
  }
  while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' && t[i] != '\t' &&
         t[i] != '\n' && t[i] != '\r')
    ++i;
  return i;
}

}  // namespace

std::string storeEncode(const std::map<std::string, std::string>& data) {
  std::string flat = "{";
  bool first = true;
  for (const auto& [k, v] : data) {
    if (!first) flat += ',';
    first = false;
    flat += compact(nlohmann::json(k));
    flat += ':';
    flat += v;
  }
  flat += '}';
  return escapeHTMLInJSON(indentJSON(flat));
}

Result<std::map<std::string, std::string>> storeDecode(std::string_view bytes) {
  // Editors on Windows start the file with a byte-order mark. JSON lets a
  // reader ignore it, and so do we: it is dropped here, once, so the parser
  // and the member walk below read the very same text (the next write
  // leaves it out).
  if (bytes.starts_with(kUTF8BOM)) bytes.remove_prefix(kUTF8BOM.size());
  nlohmann::json whole;
  try {
    whole = nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::exception& e) {
    return Error::wrap(kMsgCorrupt, Error(e.what()));
  }
  if (whole.is_null()) return Error(kMsgNull);
  if (!whole.is_object()) {
    return Error::wrap(kMsgCorrupt, Error(std::string("JSON ") + whole.type_name() + " bukan objek"));
  }
  // The text is valid and an object: walk it once more to keep every member's
  // own bytes (a later duplicate key wins, as in the parsed object).
  std::map<std::string, std::string> out;
  std::size_t i = skipSpace(bytes, 0);
  // Only a second mark can stand before the brace here (the parser skips
  // one itself); that text is no JSON of ours.
  if (i >= bytes.size() || bytes[i] != '{') return Error::wrap(kMsgCorrupt, Error("unexpected byte-order mark"));
  ++i;
  for (;;) {
    i = skipSpace(bytes, i);
    if (i >= bytes.size() || bytes[i] == '}') break;
    if (bytes[i] == ',') {
      ++i;
      continue;
    }
    std::size_t keyEnd = skipString(bytes, i);
    // The parser above accepted the text, so this is a valid JSON string; if
    // the two ever disagreed, the file is reported rather than thrown over.
    auto keyJSON = nlohmann::json::parse(bytes.substr(i, keyEnd - i), nullptr, false);
    if (!keyJSON.is_string()) return Error::wrap(kMsgCorrupt, Error("invalid member name at byte " + std::to_string(i)));
    std::string key = keyJSON.get<std::string>();
    i = skipSpace(bytes, keyEnd) + 1;  // past ':'
    i = skipSpace(bytes, i);
    std::size_t valEnd = skipValue(bytes, i);
    out[key] = compactText(bytes.substr(i, valEnd - i));
    i = valEnd;
  }
  return out;
}

Result<std::string> storeRead(std::string_view path) {
  if (auto s = pathguard::gameSafePath(path); !s) return s.error();
  auto st = platform::statEntry(path);
  if (!st) return st.error();
  if (!st->isRegular || st->isReparsePoint || st->size > kMaxSettingsBytes) {
    return Error(kMsgNotRegular);
  }
  // Judged again on what is opened: the entry may have been replaced (by a
  // pipe, a link, a bigger file) since its status was taken.
  auto bytes = platform::readFile(path, kMaxSettingsBytes);
  if (!bytes && (bytes.error().kind == ErrorKind::NotRegular || bytes.error().kind == ErrorKind::TooLarge)) {
    return Error(kMsgNotRegular);
  }
  return bytes;
}

Status storeAtomicWrite(std::string_view target, std::string_view bytes) {
  if (auto s = pathguard::gameSafePath(target); !s) return s;
  std::string dir = platform::parentPath(target);
  auto tmp = platform::createUniqueFile(dir, "settings-", ".tmp");
  if (!tmp) return tmp.error();
  const std::string tmpPath = tmp->path();
  struct RemoveTemp {
    const std::string& path;
    ~RemoveTemp() { (void)platform::removeFile(path); }
  } cleanup{tmpPath};

  if (auto s = tmp->writeAll(bytes); !s) return s;
  if (auto s = tmp->sync(); !s) return s;
  if (auto s = tmp->close(); !s) return s;
  if (auto s = pathguard::gameSafePath(target); !s) return s;
  if (auto s = platform::renameReplace(tmpPath, target); !s) return s;
  (void)platform::syncDir(dir);
  return {};
}

Result<std::shared_ptr<Store>> NewStore(std::string_view path) {
  if (auto s = pathguard::gameSafePath(path); !s) return s.error();
  auto store = std::make_shared<Store>();
  store->file_ = std::string(path);
  auto bytes = storeRead(path);
  if (!bytes) {
    if (bytes.error().notFound()) return store;
    return bytes.error();
  }
  auto data = storeDecode(*bytes);
  if (!data) return data.error();
  store->data_ = std::move(*data);
  store->persisted_ = std::move(*bytes);
  store->hasFile_ = true;
  return store;
}

std::optional<std::string> Store::GetRaw(std::string_view key) const {
  std::shared_lock lock(mu_);
  auto it = data_.find(std::string(key));
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

Status Store::SetJSON(std::string_view key, const nlohmann::json& value) {
  std::string encoded;
  try {
    encoded = value.dump();
  } catch (const nlohmann::json::exception& e) {
    return Error(e.what());
  }

  std::unique_lock lock(mu_);
  auto next = data_;
  next[std::string(key)] = std::move(encoded);
  std::string bytes = storeEncode(next);
  if (bytes.size() > kMaxSettingsBytes) return Error(kMsgTooLarge);

  if (auto s = pathguard::gameSafePath(file_); !s) return s;
  auto current = storeRead(file_);
  if (!current && !current.error().notFound()) return current.error();
  const bool existsNow = current.ok();
  if (existsNow != hasFile_ || (existsNow && *current != persisted_)) {
    return Error(kMsgConflict);
  }

  if (auto s = platform::makeDirs(platform::parentPath(file_), 0700); !s) return s;
  if (hasFile_) {
    if (auto s = storeAtomicWrite(file_ + ".previous", *current); !s) return Error::wrap(kMsgBackup, s.error());
  }
  if (auto s = storeAtomicWrite(file_, bytes); !s) return s;

  data_ = std::move(next);
  persisted_ = std::move(bytes);
  hasFile_ = true;
  return {};
}

}  // namespace ovk::settings
