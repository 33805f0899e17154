// ovk-admin: tools for the community's admins, who write by hand the
// documents the launcher reads (configuration, server status, cache manifest),
// build the server cache package and publish the server status. Each verb
// applies the launcher's own code, so what it accepts is exactly what the
// launcher accepts.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "verbs.h"

namespace {

using namespace ovk::admin;

const Verb kVerbs[] = {
    {kPackSpec, runPack},
    {kCheckConfigSpec, runCheckConfig},
    {kCheckStatusSpec, runCheckStatus},
    {kCheckManifestSpec, runCheckManifest},
    {kStatusSpec, runStatus},
};

void overview(std::ostream& out) {
  out << "usage: ovk-admin VERB [ARGS]\n\n"
         "Tools for the community's admins, built from the Orvanel launcher's own rules.\n\n";
  for (const auto& v : kVerbs) out << "  ovk-admin " << v.syntax.name << " " << v.syntax.usage << "\n";
  out << "\n'ovk-admin VERB --help' tells more about one verb.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    overview(std::cerr);
    return kExitUsage;
  }
  const std::string verb = argv[1];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    overview(std::cout);
    return kExitOK;
  }
  for (const auto& v : kVerbs) {
    if (verb != v.syntax.name) continue;
    auto args = parseArgs(v.syntax, std::vector<std::string>(argv + 2, argv + argc));
    if (!args) return kExitUsage;
    if (args->help) {
      printHelp(v.syntax);
      return kExitOK;
    }
    return v.run(*args);
  }
  complain("", "unknown verb \"" + verb + "\"");
  overview(std::cerr);
  return kExitUsage;
}
