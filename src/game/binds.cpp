/*
 * Reads and edits the nickname, bind and rbind lines of the game's text configuration. Each
 * operation loads the file into lines and finds its targets by pattern or by exact text; the
 * setters then change the lines in memory and hand the joined text to gameWriteBackup. Values are
 * validated before they are put into a line, because nothing is escaped. No parsed state survives
 * a call, so edits find their line again from the values passed in.
 */
#include "game/binds.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "build_settings.h"
#include "game/byte_pattern.h"
#include "game/config_file.h"
#include "game/text.h"

namespace ovk::game {

namespace {

const RE2& nicknamePattern() {
  static const RE2 re(R"re(^seta "cl_nickname" "(.*)"$)re", bytePatternOptions());
  return re;
}

const RE2& rbindPattern() {
  // The last group is greedy up to the closing quote, so a command with inner quotes is still
  // captured whole.
  static const RE2 re(R"re(^rbind (\S+) (\S+) (\S+) "(.*)"$)re", bytePatternOptions());
  return re;
}

const RE2& keyPattern() {
  static const RE2 re("^[A-Z0-9_]{1,24}$");
  return re;
}

const RE2& underscoreRun() {
  static const RE2 re("_+");
  return re;
}

bool validKey(std::string_view key) { return RE2::FullMatch(key, keyPattern()); }

bool hasAnyOf(std::string_view s, std::string_view forbidden) {
  return s.find_first_of(forbidden) != std::string_view::npos;
}

// Double quote, CR, LF, NUL: a command with one of them would break out of
// its quoted field in the file.
constexpr std::string_view kCommandForbidden{"\"\r\n\0", 4};

std::string nicknameLine(std::string_view nickname) { return "seta \"cl_nickname\" \"" + std::string(nickname) + "\""; }

std::string rbindLine(std::string_view resource, std::string_view input, std::string_view key,
                      std::string_view command) {
  std::string out = "rbind ";
  out.append(resource).append(" ").append(input).append(" ").append(key).append(" \"").append(command).append("\"");
  return out;
}

}  // namespace

bool gameValidNickname(std::string_view nickname) {
  // Length is measured in UTF-16 units, not bytes, so a character outside the basic plane counts
  // as two of the 32.
  std::size_t units = utf16Units(nickname).size();
  if (units < 1 || units > 32) return false;
  return !hasAnyOf(nickname, std::string_view("\"\r\n\\\0", 5));
}

Result<std::string> gameGetNickname(std::string_view cfgPath) {
  auto text = gameLoadText(cfgPath);
  if (!text) {
    // A file that doesn't exist reads as no nickname; other load failures are reported.
    if (text.error().notFound()) return std::string();
    return text.error();
  }
  std::string nick;
  for (const auto& line : text->lines) {
    if (RE2::FullMatch(line, nicknamePattern(), &nick)) return nick;
  }
  return std::string();
}

Status gameSetNickname(std::string_view cfgPath, std::string_view nickname) {
  if (!gameValidNickname(nickname)) return Error(kMsgBadNickname);
  auto text = gameLoadText(cfgPath);
  if (!text) return text.error();
  auto& lines = text->lines;
  std::string line = nicknameLine(nickname);
  auto it = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return RE2::FullMatch(l, nicknamePattern()); });
  // Just the first matching line is replaced, the same one gameGetNickname returns.
  if (it != lines.end()) {
    *it = line;
  } else if (lines.back().empty()) {
    // Keep the file's final line break after the new line.
    lines.insert(lines.end() - 1, line);
  } else {
    lines.push_back(line);
  }
  return gameWriteBackup(cfgPath, text->join());
}

bool gameValidBind(const GameBind& b) {
  // The input must be one of gameInputs exactly, letter case included.
  if (std::find(gameInputs.begin(), gameInputs.end(), b.Input) == gameInputs.end()) return false;
  if (!validKey(b.Key)) return false;
  if (b.Command.empty() || b.Command.size() > 100) return false;
  return !hasAnyOf(b.Command, kCommandForbidden);
}

bool gameVisibleResource(std::string_view resource) {
  std::string name = lowerName(resource);
  // Runs of underscores collapse before the comparison, so "a___b" is looked up as "a_b".
  RE2::GlobalReplace(&name, underscoreRun(), "_");
  for (auto r : settings_build::kResources) {
    if (r == name) return true;
  }
  return false;
}

std::string gameBindLine(const GameBind& b) { return "bind " + b.Input + " " + b.Key + " \"" + b.Command + "\""; }

Status gameApplyGlobalBinds(std::string_view cfgPath, const std::vector<GameBind>& remove,
                            const std::vector<GameBind>& write) {
  auto text = gameLoadText(cfgPath);
  if (!text) return text.error();
  std::set<std::string> removal;
  for (const auto& b : remove) {
    // Removal compares whole lines, so a line with different spacing stays, while exact duplicates
    // all go. Invalid binds are skipped silently.
    if (gameValidBind(b)) removal.insert(gameBindLine(b));
  }
  std::vector<std::string> kept;
  kept.reserve(text->lines.size());
  for (auto& line : text->lines) {
    if (!removal.count(line)) kept.push_back(std::move(line));
  }
  // The new binds go right after the first "unbindall", since placed before it they would be
  // cleared when the file runs. Without that line they go to the top.
  auto at = std::find(kept.begin(), kept.end(), "unbindall");
  at = at == kept.end() ? kept.begin() : at + 1;
  std::vector<std::string> added;
  for (const auto& b : write) {
    if (b.Enabled && gameValidBind(b)) added.push_back(gameBindLine(b));
  }
  // Insertion follows removal, so a bind present in both lists ends up in the file. The order of
  // the write list is kept.
  kept.insert(at, added.begin(), added.end());
  text->lines = std::move(kept);
  return gameWriteBackup(cfgPath, text->join());
}

Result<std::vector<GameBind>> gameListRbinds(std::string_view cfgPath) {
  std::vector<GameBind> out;
  auto text = gameLoadText(cfgPath);
  if (!text) {
    // No file means no rbinds, so the list is empty.
    if (text.error().notFound()) return out;
    return text.error();
  }
  for (const auto& line : text->lines) {
    GameBind b;
    if (RE2::FullMatch(line, rbindPattern(), &b.Resource, &b.Input, &b.Key, &b.Command) &&
        gameVisibleResource(b.Resource)) {
      out.push_back(std::move(b));
    }
  }
  return out;
}

Status gameSetRbind(std::string_view cfgPath, std::string_view newKey, const GameBind& listed) {
  // The listed values are checked as well as the new key, because they are written back into the
  // replacement line.
  if (!validKey(newKey) || !gameVisibleResource(listed.Resource) || !validKey(listed.Input) || !validKey(listed.Key) ||
      hasAnyOf(listed.Command, kCommandForbidden)) {
    return Error(kMsgBadRbind);
  }
  auto text = gameLoadText(cfgPath);
  if (!text) return text.error();
  std::string old = rbindLine(listed.Resource, listed.Input, listed.Key, listed.Command);
  // The old line is rebuilt and must match exactly. If the file changed since it was listed,
  // nothing is written and the caller gets an error; with duplicates, the first one changes.
  auto it = std::find(text->lines.begin(), text->lines.end(), old);
  if (it == text->lines.end()) return Error(kMsgRbindGone);
  *it = rbindLine(listed.Resource, listed.Input, newKey, listed.Command);
  return gameWriteBackup(cfgPath, text->join());
}

}  // namespace ovk::game
