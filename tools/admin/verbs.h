// The verbs of ovk-admin. Each takes the arguments after its name and
// returns the exit code.
#pragma once
#include <string>
#include <vector>

#include "cli.h"
#include "servercache/manifest.h"

namespace ovk::admin {

struct Verb {
  const VerbSyntax& syntax;
  int (*run)(const Args& args);
};

extern const VerbSyntax kPackSpec;
extern const VerbSyntax kCheckConfigSpec;
extern const VerbSyntax kCheckStatusSpec;
extern const VerbSyntax kCheckManifestSpec;
extern const VerbSyntax kStatusSpec;

int runPack(const Args& args);
int runCheckConfig(const Args& args);
int runCheckStatus(const Args& args);
int runCheckManifest(const Args& args);
int runStatus(const Args& args);

// The launcher's package checks on a written or given ZIP: size and SHA-256
// against the manifest, then the installation's validation pass against the
// server cache folder of a FiveM installation imagined in judgeDir (an
// absolute, link-free folder). Complains about the first failure, naming
// shownName; true when the package passes.
struct PackageFacts {
  servercache::cacheManifest manifest;
  std::string judgeDir;
};
bool checkPackage(const std::string& zipPath, const std::string& shownName, const PackageFacts& facts);

}  // namespace ovk::admin
