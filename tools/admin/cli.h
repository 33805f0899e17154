// Conventions shared by every verb: exit codes, messages on standard error,
// and the parsing of a verb's arguments.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk::admin {

inline constexpr int kExitOK = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;

// "ovk-admin: WHAT: message" on standard error; WHAT names the file or key
// at fault (left out when empty).
void complain(std::string_view what, std::string_view message);

// A verb's arguments: positionals in order, "--name value" options and
// "--flag" flags (kept in options with the value "").
// "--help" anywhere asks for the verb's help.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool help = false;
  std::optional<std::string> option(const std::string& name) const;
  bool flag(const std::string& name) const { return options.contains(name); }
};

struct VerbSyntax {
  std::string name;
  std::string usage;  // the synopsis after "ovk-admin NAME "
  std::string help;   // the paragraphs of --help
  std::size_t positionals;
  std::vector<std::string> valueOptions;     // options that take a value
  std::vector<std::string> requiredOptions;  // of those, the ones that must be given
  std::vector<std::string> flags = {};        // options without a value ("--once")
};

// Parses argv of one verb. On a usage error prints it with the synopsis and
// returns nothing; the caller exits with kExitUsage.
std::optional<Args> parseArgs(const VerbSyntax& syntax, const std::vector<std::string>& argv);

void printHelp(const VerbSyntax& syntax);
void printUsage(const VerbSyntax& syntax);

}  // namespace ovk::admin
