#include "platform/posix/steam_libraries.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace ovk::platform::steam {

namespace {

// A list of a few libraries is a few kilobytes; anything near this is not one.
constexpr std::uint64_t kMaxListBytes = 1 << 20;
constexpr std::size_t kMaxLibraries = 64;

// One token of Valve's KeyValues text: a string (quoted or bare), or a brace.
struct Token {
  enum Kind { Text, Open, Close } kind = Text;
  std::string text;
};

class Tokens {
 public:
  explicit Tokens(std::string_view s) : s_(s) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") s_.remove_prefix(3);
  }

  // The next token; nothing at the end of the text or where it stops making
  // sense (a string left open).
  std::optional<Token> next() {
    for (;;) {
      skipSpaceAndComments();
      if (i_ >= s_.size()) return std::nullopt;
      char c = s_[i_];
      if (c == '{' || c == '}') {
        ++i_;
        return Token{c == '{' ? Token::Open : Token::Close, {}};
      }
      auto tok = c == '"' ? quoted() : bare();
      if (!tok) return std::nullopt;
      // A platform condition ("[$WIN32]") belongs to the pair before it.
      if (c == '[' && tok->text.size() > 1 && tok->text.back() == ']') continue;
      return tok;
    }
  }

 private:
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

  void skipSpaceAndComments() {
    while (i_ < s_.size()) {
      if (space(s_[i_])) {
        ++i_;
      } else if (s_.substr(i_, 2) == "//") {
        auto nl = s_.find('\n', i_);
        i_ = nl == std::string_view::npos ? s_.size() : nl + 1;
      } else {
        return;
      }
    }
  }

  std::optional<Token> quoted() {
    std::string out;
    for (++i_; i_ < s_.size(); ++i_) {
      char c = s_[i_];
      if (c == '"') {
        ++i_;
        return Token{Token::Text, std::move(out)};
      }
      if (c == '\\' && i_ + 1 < s_.size()) {
        char e = s_[++i_];
        switch (e) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case 'r':
            out += '\r';
            break;
          case '\\':
          case '"':
            out += e;
            break;
          // Anything else is no escape Steam writes: both characters stand.
          default:
            out += '\\';
            out += e;
        }
        continue;
      }
      out += c;
    }
    return std::nullopt;
  }

  std::optional<Token> bare() {
    std::size_t start = i_;
    while (i_ < s_.size() && !space(s_[i_]) && s_[i_] != '{' && s_[i_] != '}' && s_[i_] != '"') ++i_;
    return Token{Token::Text, std::string(s_.substr(start, i_ - start))};
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

bool digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

}  // namespace

std::vector<std::string> libraryFolders(std::string_view vdf) {
  std::vector<std::string> out;
  auto add = [&](const std::string& path) {
    if (!isLocalAbsolute(path) || out.size() == kMaxLibraries) return;
    std::string clean = cleanPath(path);
    if (std::find(out.begin(), out.end(), clean) == out.end()) out.push_back(std::move(clean));
  };
  // The keys of the blocks we are in, outermost first.
  std::vector<std::string> blocks;
  Tokens tokens(vdf);
  while (auto key = tokens.next()) {
    if (key->kind == Token::Close) {
      if (blocks.empty()) break;
      blocks.pop_back();
      continue;
    }
    if (key->kind == Token::Open) break;  // a block needs a key
    auto value = tokens.next();
    if (!value || value->kind == Token::Close) break;
    if (value->kind == Token::Open) {
      blocks.push_back(std::move(key->text));
      continue;
    }
    const bool inList = !blocks.empty() && equalsIgnoringCase(blocks[0], "libraryfolders");
    if (inList && blocks.size() == 1 && digits(key->text)) {
      add(value->text);  // "1" "/path", as older clients wrote it
    } else if (inList && blocks.size() == 2 && digits(blocks[1]) && equalsIgnoringCase(key->text, "path")) {
      add(value->text);
    }
  }
  return out;
}

std::vector<std::string> roots() {
  const std::string home = getEnv("HOME");
  if (home.empty()) return {};
  std::vector<std::string> out;
  for (const char* rel : {".steam/steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
    const std::string root = joinPath(home, rel);
    if (auto st = statEntry(root); st && st->exists && st->isDir) out.push_back(root);
  }
  return out;
}

std::vector<std::string> librariesOf(const std::string& root) {
  auto text = readFile(joinPath(root, "steamapps/libraryfolders.vdf"), kMaxListBytes);
  if (!text) return {};
  return libraryFolders(*text);
}

std::vector<std::string> installedLibraries() {
  std::vector<std::string> out;
  for (const auto& root : roots()) {
    for (auto& library : librariesOf(root)) {
      if (std::find(out.begin(), out.end(), library) == out.end()) out.push_back(std::move(library));
    }
  }
  return out;
}

}  // namespace ovk::platform::steam
