/*
 * Turns a verb's raw arguments into an Args by the rules in its VerbSyntax, and prints the
 * messages, usage and help around that. parseArgs walks the arguments once, sorting them into
 * positionals and options, and checks counts and required options only at the end. Errors and
 * usage go to standard error, requested help to standard output.
 */
#include "cli.h"

#include <algorithm>
#include <iostream>

namespace ovk::admin {

void complain(std::string_view what, std::string_view message) {
  std::cerr << "ovk-admin: ";
  if (!what.empty()) std::cerr << what << ": ";
  std::cerr << message << '\n';
}

// Nothing means the option was not given; a flag, or an option written as "--name=", gives an
// empty string instead.
std::optional<std::string> Args::option(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

void printUsage(const VerbSyntax& syntax) { std::cerr << "usage: ovk-admin " << syntax.name << ' ' << syntax.usage << '\n'; }

void printHelp(const VerbSyntax& syntax) {
  std::cout << "usage: ovk-admin " << syntax.name << ' ' << syntax.usage << "\n\n" << syntax.help;
}

std::optional<Args> parseArgs(const VerbSyntax& syntax, const std::vector<std::string>& argv) {
  Args args;
  auto usageError = [&](const std::string& message) -> std::optional<Args> {
    complain(syntax.name, message);
    printUsage(syntax);
    return std::nullopt;
  };
  bool onlyPositionals = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // A lone "-" is too short to be an option and counts as a positional, as does everything after
    // "--".
    if (onlyPositionals || a.size() < 2 || !a.starts_with("-")) {
      args.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyPositionals = true;
      continue;
    }
    // Returns at once, so help works without the positionals and required options; an error in an
    // earlier argument is still reported first.
    if (a == "--help" || a == "-h") {
      args.help = true;
      return args;
    }
    std::string name = a;
    std::optional<std::string> value;
    // Split at the first "=" only: "--updated=a=b" gives the value "a=b".
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const auto& flags = syntax.flags;
    // The whole argument is compared, so a flag written with "=value" does not match here.
    if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      if (args.options.contains(a)) return usageError("option " + a + " given twice");
      args.options[a] = "";
      continue;
    }
    const auto& known = syntax.valueOptions;
    if (std::find(known.begin(), known.end(), name) == known.end()) return usageError("unknown option " + name);
    if (!value) {
      if (i + 1 >= argv.size()) return usageError("option " + name + " needs a value");
      // The next argument is taken whatever it looks like, even when it starts with "-", and the
      // loop then passes over it.
      value = argv[++i];
    }
    if (args.options.contains(name)) return usageError("option " + name + " given twice");
    args.options[name] = *value;
  }
  if (args.positional.size() != syntax.positionals) {
    return usageError("expected " + std::to_string(syntax.positionals) + " argument" +
                      (syntax.positionals == 1 ? "" : "s") + ", got " + std::to_string(args.positional.size()));
  }
  for (const auto& required : syntax.requiredOptions) {
    if (!args.options.contains(required)) return usageError("option " + required + " is required");
  }
  return args;
}

}  // namespace ovk::admin
