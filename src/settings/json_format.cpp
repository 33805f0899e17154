/*
 * Rewrites JSON text in one pass over its characters, without parsing it: one function lays it out
 * with two spaces per level, the other escapes three HTML characters. Neither validates, so the
 * input must already be well-formed JSON.
 */
#include "settings/json_format.h"

namespace ovk::settings {

namespace {
void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}
}  // namespace

std::string indentJSON(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  int depth = 0;
  bool inString = false;
  bool needIndent = false;  // just opened a container; indent before its first member
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      out += c;
      // The character after a backslash is copied with it, so the escaped quote in "a\"b" does not
      // end the string.
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // Depth grows only once a first member appears: [1] puts 1 on its own line at depth 1, while [
    // ] becomes [].
    if (needIndent && c != ']' && c != '}') {
      needIndent = false;
      ++depth;
      newline(out, depth);
    }
    switch (c) {
      case '"':
        inString = true;
        out += c;
        break;
      case '{':
      case '[':
        out += c;
        needIndent = true;
        break;
      case '}':
      case ']':
        if (needIndent) {
          needIndent = false;  // empty container stays "{}" / "[]"
        } else {
          --depth;
          newline(out, depth);
        }
        out += c;
        break;
      case ',':
        out += c;
        newline(out, depth);
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string escapeHTMLInJSON(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace ovk::settings
