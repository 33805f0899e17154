// ovk-admin check-manifest: the manifest as the launcher reads it, and
// optionally the package it describes.
#include <iostream>

#include "documents.h"
#include "platform/paths.h"
#include "servercache/install.h"
#include "servercache/verify.h"
#include "verbs.h"

namespace ovk::admin {

namespace sc = servercache;

// --package is a value option but not a required one: without it only the manifest is judged.
const VerbSyntax kCheckManifestSpec{
    "check-manifest",
    "FILE [--package ZIP]",
    "Reads a cache manifest as the launcher does (at most 65536 bytes; keys\n"
    "\"version\", \"updated\", \"size\", \"url\", \"sha256\" without regard to letter\n"
    "case) and checks it with the launcher's rules. With --package, also checks\n"
    "that ZIP has the manifest's size and SHA-256 and passes the validation the\n"
    "launcher's installation makes before it writes anything.\n\n"
    "Exit status: 0 accepted, 1 refused, 2 usage error.\n",
    1,
    {"--package"},
    {}};

// Shared with runPack, which checks a temporary file: zipPath is the file that is read, shownName
// the one the messages carry. Size and hash are compared before the contents are validated, so a
// ZIP that is not the manifest's gets that reason first.
bool checkPackage(const std::string& zipPath, const std::string& shownName, const PackageFacts& facts) {
  if (auto s = sc::cacheVerify(zipPath, facts.manifest); !s) {
    const std::string& msg = s.error().message;
    // This text stays for failures other than the two mismatches below; the launcher's own message
    // is appended in each case.
    std::string why = "cannot be verified";
    if (msg == sc::kMsgSizeMismatch) {
      why = "its size is not the manifest's \"size\" " + std::to_string(facts.manifest.Size);
    } else if (msg == sc::kMsgHashMismatch) {
      why = "its SHA-256 is not the manifest's \"sha256\"";
    }
    complain(shownName, why + launcherSays(msg));
    return false;
  }
  if (auto s = sc::cacheValidatePackage(zipPath, judgeTarget(facts.judgeDir)); !s) {
    complain(shownName, "the launcher's installation refuses this package" + launcherSays(s.error().message));
    return false;
  }
  return true;
}

// Each check needs the one before it: the size limit comes before parsing, and the parsed fields
// before the rules on them. The first refusal ends the run, so one fault is reported at a time.
int runCheckManifest(const Args& args) {
  const std::string& file = args.positional[0];
  auto text = readDocument(file, sc::kMaxManifestBytes);
  if (!text) {
    complain(file, text.error().message);
    return kExitRefused;
  }
  // readDocument stops at limit + 1 bytes, so a file of 65536 bytes passes here and any larger one
  // arrives as 65537 and is refused.
  if (text->size() > sc::kMaxManifestBytes) {
    complain(file, "larger than the launcher's limit of 65536 bytes" + launcherSays(sc::kMsgManifestTooLarge));
    return kExitRefused;
  }
  auto m = sc::cacheParseManifest(*text);
  if (!m) {
    complain(file, "not a manifest the launcher can read: " + m.error().message);
    return kExitRefused;
  }
  if (auto fault = sc::cacheManifestFault(*m); !fault.empty()) {
    complain(file, fault + launcherSays(sc::kMsgManifestInvalid));
    return kExitRefused;
  }
  // A manifest that passed cacheManifestFault and still fails here is reported as a fault of its
  // URL.
  if (auto s = sc::cacheValidateManifest(*m); !s) {
    complain(file, "\"url\" " + m->URL + " is refused: it must be HTTPS to a public DNS name" +
                       launcherSays(s.error().message));
    return kExitRefused;
  }
  // Printed before the package is looked at, so a refused package still leaves the manifest's
  // facts on standard output.
  std::cout << "version " << m->Version << "\n"
            << "updated " << (m->Updated.empty() ? "(empty: players see the version)" : m->Updated) << "\n"
            << "size    " << m->Size << "\n"
            << "url     " << m->URL << "\n"
            << "sha256  " << m->SHA256 << "\n"
            << "players download it as " << sc::cachePackageFileName(m->Version) << "\n";
  if (auto zip = args.option("--package")) {
    // A bare name such as cache.zip can have an empty parent, which stands for the current folder.
    // Only the folder is resolved; the ZIP's own name is joined on as given. The resolved folder
    // then also serves as the one checkPackage judges the installation against.
    std::string parent = platform::parentPath(*zip);
    auto dir = realFolder(parent.empty() ? "." : parent);
    if (!dir) {
      complain(*zip, dir.error().message);
      return kExitRefused;
    }
    const std::string abs = platform::joinPath(*dir, platform::baseName(*zip));
    if (!checkPackage(abs, *zip, {*m, *dir})) return kExitRefused;
    std::cout << "package " << *zip << ": size, SHA-256 and contents accepted\n";
  }
  return kExitOK;
}

}  // namespace ovk::admin
