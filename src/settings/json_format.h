// The settings file's byte format: members as given (the caller sorts), two
// spaces per level, no final newline, and "<", ">", "&" escaped in strings so
// that the file is safe to paste anywhere. Works on JSON text so that each
// value keeps its own spelling (numbers, member order) byte for byte.
#pragma once
#include <string>
#include <string_view>

namespace ovk::settings {

// Re-indents valid JSON text (compact or not) with two spaces per level.
std::string indentJSON(std::string_view text);

// Escapes "<", ">" and "&" as \u003c, \u003e and \u0026. Outside strings
// these bytes never occur in valid JSON, so the whole text can be scanned.
std::string escapeHTMLInJSON(std::string_view text);

}  // namespace ovk::settings
