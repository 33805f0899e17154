#include "platform/winexplorer.h"

#include "platform/winpath.h"

namespace ovk::platform::win {

namespace {

bool hasBlankOrQuote(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

bool needsQuotes(std::string_view arg) {
  if (hasBlankOrQuote(arg)) return true;
  // Explorer reads its command line itself and splits it at commas (and
  // cmd at semicolons and equals signs) outside quotes: "/select," with a
  // folder named "Games,2024" opened the wrong folder. A path (it holds a
  // backslash) or a value holding such a mark is therefore always quoted;
  // a switch ("/select,", "/FO") stands bare, as those programs expect.
  return arg[0] != '/' && arg.find_first_of("\\,;=") != std::string_view::npos;
}

// A backslash is literal unless a run of them ends at a double quote: then
// the run is halved and an odd one leaves the quote literal.
void appendQuoted(std::string& out, std::string_view arg) {
  if (!needsQuotes(arg)) {
    out.append(arg);
    return;
  }
  out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
}

}  // namespace

std::string explorerProgram(std::string_view systemRoot) {
  if (systemRoot.empty()) return "explorer.exe";
  std::string program(systemRoot);
  if (!isSeparator(program.back())) program += '\\';
  return program + "explorer.exe";
}

std::vector<std::string> explorerArgs(std::string_view path, bool select) {
  if (select) return {"/select,", std::string(path)};
  return {std::string(path)};
}

std::string commandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) out += ' ';
    // The program name is read up to the closing quote with no escapes; a
    // Windows path holds no double quote, so quoting it whole is enough.
    if (i == 0) {
      const bool quote = hasBlankOrQuote(argv[0]);
      if (quote) out += '"';
      out += argv[0];
      if (quote) out += '"';
      continue;
    }
    appendQuoted(out, argv[i]);
  }
  return out;
}

}  // namespace ovk::platform::win
