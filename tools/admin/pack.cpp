// ovk-admin pack: the server cache package and its manifest from a folder.
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "common/utc.h"
#include "documents.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "progress.h"
#include "servercache/download.h"
#include "servercache/install.h"
#include "servercache/manifest.h"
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

// Removes a file that did not make it into place.
class Leftover {
 public:
  explicit Leftover(std::string path) : path_(std::move(path)) {}
  ~Leftover() {
    if (!path_.empty()) (void)platform::removeFile(path_);
  }
  Leftover(const Leftover&) = delete;
  Leftover& operator=(const Leftover&) = delete;
  const std::string& path() const { return path_; }
  void placed() { path_.clear(); }

 private:
  std::string path_;
};

// Renames a finished temporary file into place and makes it durable.
Status place(Leftover& tmp, const std::string& dest, const std::string& dir) {
  {
    auto f = platform::openFile(tmp.path(), platform::OpenMode::Read);
    if (!f) return f.error();
    if (auto s = f->sync(); !s) return s;
  }
  if (auto s = platform::renameReplace(tmp.path(), dest); !s) return s;
  tmp.placed();
  return platform::syncDir(dir);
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
  auto tree = scanSource(*source);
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
  const std::string zipPath = platform::joinPath(*out, zipName);
  const std::string manifestPath = platform::joinPath(*out, "manifest.json");

  auto reserved = platform::createUniqueFile(*out, "." + zipName + ".", ".tmp", 0644);
  if (!reserved) {
    complain(outArg, reserved.error().message);
    return kExitRefused;
  }
  Leftover zipTmp(reserved->path());
  (void)reserved->close();
  {
    Progress progress("packing", tree->totalBytes, tree->files);
    if (auto s = writePackage(tree->entries, zipTmp.path(), progress); !s) {
      progress.finish();
      complain(sourceArg, s.error().message);
      return kExitRefused;
    }
  }

  {
    auto f = platform::openFile(zipTmp.path(), platform::OpenMode::Read);
    if (!f) {
      complain(zipTmp.path(), f.error().message);
      return kExitRefused;
    }
    auto size = f->size();
    auto hash = sc::cacheSHA256(*f);
    if (!size || !hash) {
      complain(zipTmp.path(), (!size ? size.error() : hash.error()).message);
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
  if (!checkPackage(zipTmp.path(), zipPath, {*reread, *out})) return kExitRefused;

  auto manifestFile = platform::createUniqueFile(*out, ".manifest.json.", ".tmp", 0644);
  if (!manifestFile) {
    complain(outArg, manifestFile.error().message);
    return kExitRefused;
  }
  Leftover manifestTmp(manifestFile->path());
  if (auto s = manifestFile->writeAll(manifestText); !s) {
    complain(manifestTmp.path(), s.error().message);
    return kExitRefused;
  }
  if (auto s = manifestFile->close(); !s) {
    complain(manifestTmp.path(), s.error().message);
    return kExitRefused;
  }
  // The package first: a manifest never names a package that is not there.
  if (auto s = place(zipTmp, zipPath, *out); !s) {
    complain(zipPath, s.error().message);
    return kExitRefused;
  }
  if (auto s = place(manifestTmp, manifestPath, *out); !s) {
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
