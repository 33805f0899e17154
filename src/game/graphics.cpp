/*
 * Reads and edits the graphics section of GTA V's settings as text. Reading and saving both go
 * through loadSection, which finds the section, and eachSetting, which splits it into setting
 * elements and the text between them. A read collects the elements as JSON; a save glues the same
 * pieces together again with new values in place. The file is written only after every element has
 * been visited without a bad value.
 */
#include "game/graphics.h"

#include <re2/re2.h>

#include "game/byte_pattern.h"
#include "game/config_file.h"

namespace ovk::game {

namespace {

// (?s) lets the dot cross line breaks, and the lazy .*? stops at the first closing tag.
const RE2& sectionPattern() {
  static const RE2 re(R"re((?s)<graphics>(.*?)</graphics>)re", bytePatternOptions());
  return re;
}

// Only this exact shape counts as a setting: one value attribute, self-closed. Anything else falls
// into the text between matches and is carried over unchanged.
const RE2& settingPattern() {
  static const RE2 re(R"re(<(\w+) value="([^"]*)"\s*/>)re", bytePatternOptions());
  return re;
}

const RE2& gpuPattern() {
  static const RE2 re(R"re(<VideoCardDescription>([^<]*)<)re", bytePatternOptions());
  return re;
}

// Accepts "2", "-1" and "1.50"; refuses "1.", ".5", "+1" and "1e3".
const RE2& numberPattern() {
  static const RE2 re(R"re(^-?\d+(\.\d+)?$)re", bytePatternOptions());
  return re;
}

bool isBool(std::string_view v) { return v == "true" || v == "false"; }

// Offsets are kept instead of a view because the text moves with the struct, which could leave a
// view dangling.
struct Section {
  std::string text;                // the whole file, joined with its line ending
  std::size_t begin = 0, end = 0;  // the section's inside within text
};

Result<Section> loadSection(std::string_view path) {
  auto lines = gameLoadText(path);
  if (!lines) return lines.error();
  Section s;
  s.text = lines->join();
  re2::StringPiece inside;
  if (!RE2::PartialMatch(s.text, sectionPattern(), &inside)) return Error(kMsgNoGraphics);
  // The match points into s.text, so the pointer difference is the offset: in
  // "<S><graphics>ab</graphics></S>" begin is 13 and end is 15.
  s.begin = static_cast<std::size_t>(inside.data() - s.text.data());
  s.end = s.begin + inside.size();
  return s;
}

// Walks the setting elements of the section in order: element(whole, name,
// value) for each, between(text) for the text around them.
template <typename Element, typename Between>
void eachSetting(std::string_view inside, Element element, Between between) {
  const re2::StringPiece input(inside.data(), inside.size());
  re2::StringPiece groups[3];
  std::size_t pos = 0;
  while (settingPattern().Match(input, pos, inside.size(), RE2::UNANCHORED, groups, 3)) {
    std::size_t start = static_cast<std::size_t>(groups[0].data() - inside.data());
    between(inside.substr(pos, start - pos));
    element(std::string_view(groups[0].data(), groups[0].size()), std::string_view(groups[1].data(), groups[1].size()),
            std::string_view(groups[2].data(), groups[2].size()));
    pos = start + groups[0].size();  // a match is never empty
  }
  // The tail after the last match, or the whole section when nothing matched. Without it a save
  // would lose that text.
  between(inside.substr(pos));
}

}  // namespace

Result<nlohmann::json> gameReadGraphics(std::string_view path) {
  auto sec = loadSection(path);
  if (!sec) return sec.error();
  std::string_view inside(sec->text.data() + sec->begin, sec->end - sec->begin);
  nlohmann::json values = nlohmann::json::array();
  eachSetting(
      inside,
      [&](std::string_view, std::string_view name, std::string_view value) {
        values.push_back(
            {{"key", std::string(name)}, {"value", std::string(value)}, {"type", isBool(value) ? "bool" : "number"}});
      },
      [](std::string_view) {});
  std::string gpu;
  // Searched in the whole file, not just the section; without a match gpu stays empty.
  RE2::PartialMatch(sec->text, gpuPattern(), &gpu);
  return nlohmann::json{{"gpu", gpu}, {"values", std::move(values)}};
}

Status gameSaveGraphics(std::string_view path, const std::map<std::string, std::string>& changes) {
  auto sec = loadSection(path);
  if (!sec) return sec.error();
  std::string_view inside(sec->text.data() + sec->begin, sec->end - sec->begin);
  std::string rebuilt;
  rebuilt.reserve(inside.size() + 64);
  std::string failedName;
  bool failed = false;
  eachSetting(
      inside,
      [&](std::string_view element, std::string_view name, std::string_view oldValue) {
        auto it = changes.find(std::string(name));
        // Names in changes that the section does not hold are ignored; a name that occurs twice is
        // changed in both places.
        if (it == changes.end()) {
          rebuilt.append(element);
          return;
        }
        const std::string& nv = it->second;
        // The old value sets the type: "true" can become only "true" or "false", while "2" can
        // become "3" but not "true".
        bool fits = isBool(oldValue) ? isBool(nv) : nv.size() <= 32 && RE2::FullMatch(nv, numberPattern());
        if (!fits) {
          failed = true;
          failedName = std::string(name);  // the last failing one names the error
          rebuilt.append(element);
          return;
        }
        std::string out(element);
        // The attribute is replaced with its name and quotes, so turning 2 into 3 in <Shadow2
        // value="2" /> leaves the element name alone.
        std::string from = "value=\"" + std::string(oldValue) + "\"";
        if (auto at = out.find(from); at != std::string::npos) out.replace(at, from.size(), "value=\"" + nv + "\"");
        rebuilt += out;
      },
      [&](std::string_view gap) { rebuilt.append(gap); });
  if (failed) {
    std::string msg(kMsgBadGraphicsValue);
    msg.replace(msg.find("%s"), 2, failedName);
    return Error(std::move(msg));
  }
  std::string text = sec->text.substr(0, sec->begin) + rebuilt + sec->text.substr(sec->end);
  return gameWriteBackup(path, text);
}

}  // namespace ovk::game
