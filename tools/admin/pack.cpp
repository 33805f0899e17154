// ovk-admin pack: the server cache package and its manifest from a folder.
#include <algorithm>
#include <ctime>
#include <iostream>
#include <set>
#include <vector>
#include <nlohmann/json.hpp>

#include "common/utc.h"
#include "documents.h"
#include "output_file.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/real_path.h"
#include "progress.h"
#include "servercache/install.h"
#include "servercache/manifest.h"
#include "servercache/verify.h"
#include "source_tree.h"
#include "package_writer.h"
#include "verbs.h"

namespace ovk::admin {

namespace sc = servercache;

const VerbSyntax kPackSpec{
    "pack",
    "SOURCE_DIR OUT_DIR --version V --url-base URL [--updated TEXT]",
    "Packs SOURCE_DIR (what players should find in FiveM's data/server-cache-priv)\n"
    "into OUT_DIR/ovk-cache-V.zip and writes OUT_DIR/manifest.json describing it.\n"
    "Publish the ZIP at URL/ovk-cache-V.zip and the manifest at the address named\n"
    "by cachePackage.manifestUrl of the launcher configuration.\n\n"
    "Every file the launcher's installation would refuse (links, pipes and other\n"
    "special files, names unsafe on Windows, names differing only in letter case,\n"
    "sizes and counts beyond its limits) is listed and nothing is written.\n"
    "The same tree always gives the same ZIP, byte for byte.\n\n"
    "  --version V     package version: 1 to 40 of A-Z a-z 0-9 _ . -\n"
    "  --url-base URL  public HTTPS folder the ZIP will be served from\n"
    "  --updated TEXT  publication date shown to players (default: now, UTC,\n"
    "                  as YYYY-MM-DDTHH:MM:SSZ)\n\n"
    "Exit status: 0 packed and checked, 1 refused, 2 usage error.\n",
    2,
    {"--version", "--url-base", "--updated"},
    {"--version", "--url-base"}};

namespace {

std::string utcNow() {
  const auto t = utcFields(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

std::string joinURL(std::string base, std::string_view name) {
  if (base.empty() || base.back() != '/') base += '/';
  return base + std::string(name);
}

// The manifest checked before any work: a bad version or address would
// otherwise be found only after the whole tree was compressed.
bool checkManifestArgs(const sc::cacheManifest& m) {
  sc::cacheManifest probe = m;
  probe.Size = 1;
  probe.SHA256 = std::string(64, '0');
  if (auto fault = sc::cacheManifestFault(probe); !fault.empty()) {
    complain("--version", fault + launcherSays(sc::kMsgManifestInvalid));
    return false;
  }
  if (auto s = sc::cacheValidateManifest(probe); !s) {
    complain("--url-base", "the package address " + m.URL + " is refused: it must be HTTPS to a public DNS name" +
                               launcherSays(s.error().message));
    return false;
  }
  return true;
}

// Where OUT_DIR is or will be, without links: the folder need not exist
// yet, and SOURCE_DIR is judged before anything is made.
std::string plannedFolder(const std::string& path) {
  // The platform's real path of the nearest folder that exists (through
  // links, junctions and ".."), then the names still to be made.
  // std::filesystem::weakly_canonical follows no reparse point on Windows, so
  // an OUT_DIR named through a junction into the tree was missed there.
  std::vector<std::string> missing;
  // Not cleaned first: on POSIX a ".." after a link leaves the link's target.
  std::string p = path;
  while (p.size() > 1 && platform::isPathSeparator(p.back())) p.pop_back();
  for (;;) {
    auto real = platform::realPath(p);
    if (real) {
      std::string s = *real;
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) s = platform::joinPath(s, *it);
      return platform::cleanPath(s);
    }
    if (real.error().kind != ErrorKind::NotFound) return {};
    std::string parent = platform::parentPath(p);
    if (parent.empty()) parent = ".";
    if (parent == p) return {};
    missing.push_back(platform::baseName(p));
    p = parent;
  }
}

// OUT_DIR's path below SOURCE_DIR ("" when it is not inside), with "/"
// between its names as the tree's items have them. Windows paths arrive
// with its own separator.
std::string insideOf(const std::string& root, const std::string& path) {
  if (path.size() <= root.size() || !path.starts_with(root) || !platform::isPathSeparator(path[root.size()])) return {};
  std::string rel = path.substr(root.size() + 1);
  std::replace(rel.begin(), rel.end(), platform::kSeparator, '/');
  return rel;
}

// Writes the package, and again with the entries stored that Deflate packed
// past the launcher's ratio limit: zeros or other runs compress too well.
bool writeZip(const SourceTree& tree, OutputFile& zip, const std::string& sourceArg) {
  std::set<std::string> stored;
  for (int pass = 0; pass < 2; ++pass) {
    Progress progress(pass == 0 ? "packing" : "repacking", tree.totalBytes, tree.files);
    if (auto s = writePackage(tree.entries, zip.path(), progress, stored); !s) {
      progress.finish();
      complain(sourceArg, s.error().message);
      return false;
    }
    progress.finish();
    auto over = entriesOverRatio(zip.path());
    if (!over) {
      complain(zip.path(), over.error().message);
      return false;
    }
    if (over->empty()) return true;
    for (const auto& name : *over) {
      if (stored.contains(name)) {
        complain(platform::joinPath(sourceArg, name),
                 "compresses more than 1000:1 even when stored" + launcherSays(sc::kMsgBadRatio));
        return false;
      }
      std::cout << "storing " << name << " uncompressed: deflated it would shrink more than 1000:1, "
                << "which the launcher refuses above 64 MiB\n";
      stored.insert(name);
    }
  }
  return false;
}

}  // namespace

int runPack(const Args& args) {
  const std::string& sourceArg = args.positional[0];
  const std::string& outArg = args.positional[1];
  sc::cacheManifest m;
  m.Version = *args.option("--version");
  m.Updated = args.option("--updated").value_or(utcNow());
  const std::string zipName = sc::cachePackageFileName(m.Version);
  m.URL = joinURL(*args.option("--url-base"), zipName);
  if (!checkManifestArgs(m)) return kExitRefused;

  auto source = realFolder(sourceArg);
  if (!source) {
    complain(sourceArg, source.error().message);
    return kExitRefused;
  }
  // An output folder inside the tree would be packed with the next version:
  // the old package inside the new one.
  const std::string planned = plannedFolder(outArg);
  if (planned == *source) {
    complain(outArg, "is SOURCE_DIR itself: the package would be written into the tree it packs; "
                     "choose an output folder outside " + sourceArg);
    return kExitRefused;
  }
  const std::string leaveOut = insideOf(*source, planned);
  auto tree = scanSource(*source, leaveOut);
  if (!tree) {
    complain(sourceArg, tree.error().message);
    return kExitRefused;
  }
  if (!tree->offenders.empty()) {
    for (const auto& o : tree->offenders) {
      complain(o.rel.empty() ? sourceArg : platform::joinPath(sourceArg, o.rel), o.reason);
    }
    complain(sourceArg, std::to_string(tree->offenders.size()) +
                            " item(s) the launcher would refuse; nothing was written");
    return kExitRefused;
  }

  if (auto s = platform::makeDirs(outArg, 0755); !s) {
    complain(outArg, s.error().message);
    return kExitRefused;
  }
  auto out = realFolder(outArg);
  if (!out) {
    complain(outArg, out.error().message);
    return kExitRefused;
  }
  if (*out != planned && (*out == *source || !insideOf(*source, *out).empty())) {
    complain(outArg, "came to be inside SOURCE_DIR while packing; nothing was written");
    return kExitRefused;
  }
  if (!leaveOut.empty()) std::cout << "left out " << leaveOut << "/: the output folder\n";
  const std::string zipPath = platform::joinPath(*out, zipName);
  const std::string manifestPath = platform::joinPath(*out, "manifest.json");

  auto zipTmp = OutputFile::reserve(*out, zipName);
  if (!zipTmp) {
    complain(outArg, zipTmp.error().message);
    return kExitRefused;
  }
  (void)zipTmp->file().close();  // libzip writes it by name
  if (!writeZip(*tree, *zipTmp, sourceArg)) return kExitRefused;

  {
    auto f = platform::openFile(zipTmp->path(), platform::OpenMode::Read);
    if (!f) {
      complain(zipTmp->path(), f.error().message);
      return kExitRefused;
    }
    auto size = f->size();
    auto hash = sc::cacheSHA256(*f);
    if (!size || !hash) {
      complain(zipTmp->path(), (!size ? size.error() : hash.error()).message);
      return kExitRefused;
    }
    m.Size = static_cast<std::int64_t>(*size);
    m.SHA256 = *hash;
  }

  // The manifest goes out as the launcher will read it, and is read back
  // with the launcher's own rules before anything is put in place.
  nlohmann::ordered_json doc;
  doc["version"] = m.Version;
  doc["updated"] = m.Updated;
  doc["size"] = m.Size;
  doc["url"] = m.URL;
  doc["sha256"] = m.SHA256;
  const std::string manifestText = doc.dump(2) + "\n";
  auto reread = sc::cacheParseManifest(manifestText);
  if (!reread) {
    complain(manifestPath, reread.error().message);
    return kExitRefused;
  }
  if (auto s = sc::cacheValidateManifest(*reread); !s) {
    complain(manifestPath, "the launcher would refuse this manifest" + launcherSays(s.error().message));
    return kExitRefused;
  }
  if (!checkPackage(zipTmp->path(), zipPath, {*reread, *out})) return kExitRefused;

  auto manifestTmp = OutputFile::reserve(*out, "manifest.json");
  if (!manifestTmp) {
    complain(outArg, manifestTmp.error().message);
    return kExitRefused;
  }
  if (auto s = manifestTmp->file().writeAll(manifestText); !s) {
    complain(manifestTmp->path(), s.error().message);
    return kExitRefused;
  }
  // The package first: a manifest never names a package that is not there.
  if (auto s = zipTmp->place(zipPath); !s) {
    complain(zipPath, s.error().message);
    return kExitRefused;
  }
  if (auto s = manifestTmp->place(manifestPath); !s) {
    complain(manifestPath, s.error().message);
    return kExitRefused;
  }
  std::cout << "wrote " << zipPath << " (" << m.Size << " bytes, " << tree->files << " files, "
            << tree->entries.size() - tree->files << " folders)\n"
            << "wrote " << manifestPath << "\n"
            << "sha256 " << m.SHA256 << "\n"
            << "publish the package at " << m.URL << "\n";
  return kExitOK;
}

}  // namespace ovk::admin
