// Which Wine starts a program in a prefix: the build its game manager
// recorded for it, found from the manager's own files.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/posix/steam_libraries.h"
#include "platform/posix/yaml_value.h"
#include "platform/wine.h"

namespace ovk::platform::wine {

namespace {

// A manager's file is a few kilobytes; one near this is not one.
constexpr std::uint64_t kMaxConfigBytes = 1 << 20;
// The configuration files of one manager looked at, at most.
constexpr std::size_t kMaxConfigs = 256;

std::string home() { return getEnv("HOME"); }

std::string xdg(std::string_view name, std::string_view fallback) {
  if (auto v = getEnv(name); !v.empty()) return v;
  const std::string h = home();
  return h.empty() ? std::string() : joinPath(h, fallback);
}

bool isFile(const std::string& path) {
  auto st = statEntry(path);
  return st && st->exists && st->isRegular;
}

// One element of a path as a manager wrote it: a build is named so, and a
// name that climbs or descends would make the runner's path ours no more.
bool plainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// A path as written in a manager's file: absolute, or from the home folder.
std::string written(std::string path) {
  if (path.rfind("~/", 0) == 0 && !home().empty()) path = joinPath(home(), path.substr(2));
  return isLocalAbsolute(path) ? cleanPath(path) : std::string();
}

// The regular files of a folder with the given ending, in byte order, at
// most kMaxConfigs.
std::vector<std::string> filesEndingIn(const std::string& dir, std::string_view ending) {
  std::vector<std::string> out;
  auto list = listDir(dir);
  if (!list) return out;
  for (const auto& e : *list) {
    if (out.size() == kMaxConfigs) break;
    if (e.name.size() > ending.size() && e.name.ends_with(ending)) out.push_back(joinPath(dir, e.name));
  }
  return out;
}

// The whole file, or "" when it cannot be read.
std::string textOf(const std::string& path) {
  auto text = readFile(path, kMaxConfigBytes);
  return text ? std::move(*text) : std::string();
}

std::string firstLine(std::string_view text) { return std::string(trim(text.substr(0, text.find('\n')))); }

Runner wineBuild(std::string manager, std::string name, std::string program, const std::string& prefix) {
  return Runner{std::move(manager), std::move(name), {std::move(program)}, {{"WINEPREFIX", prefix}}};
}

Runner protonBuild(std::string manager, std::string name, std::string proton, const std::string& compatData,
                   const std::string& client) {
  Runner r{std::move(manager), std::move(name), {std::move(proton), "run"}, {{"STEAM_COMPAT_DATA_PATH", compatData}}};
  if (!client.empty()) r.environment.emplace_back("STEAM_COMPAT_CLIENT_INSTALL_PATH", client);
  return r;
}

Runner systemWine(const std::string& prefix) { return wineBuild("", "wine", "wine", prefix); }

Error missing(std::string_view kind, std::string_view name, std::string_view manager, std::string_view prefix) {
  return Error(std::string(kind) + " \"" + std::string(name) + "\" yang dicatat " + std::string(manager) +
                   " untuk prefiks " + std::string(prefix) + " tidak terpasang. Pasang lagi lewat " +
                   std::string(manager) + ", atau sebutkan program Wine di variabel WINE.",
               ErrorKind::NotFound);
}

Error unrecorded(std::string_view manager, std::string_view prefix, std::string_view advice) {
  return Error(std::string(manager) + " tidak mencatat versi Wine untuk prefiks " + std::string(prefix) + ". " +
                   std::string(advice) + ", atau sebutkan program Wine di variabel WINE.",
               ErrorKind::NotFound);
}

// ------------------------------------------------------------------ Steam

// <library>/steamapps/compatdata/<id>/pfx: the library, else "".
std::string steamLibraryOf(const std::string& prefix) {
  const std::string compat = parentPath(prefix);
  const std::string compatdata = parentPath(compat);
  const std::string steamapps = parentPath(compatdata);
  if (baseName(prefix) != "pfx" || baseName(compatdata) != "compatdata" || baseName(steamapps) != "steamapps") {
    return {};
  }
  return parentPath(steamapps);
}

// The Steam installation that lists the library (Proton takes its client
// files from there), else the first one; the library itself when none is.
std::string steamClientFor(const std::string& library) {
  const auto roots = steam::roots();
  for (const auto& root : roots) {
    auto libs = steam::librariesOf(root);
    if (cleanPath(root) == library || std::find(libs.begin(), libs.end(), library) != libs.end()) return root;
  }
  return roots.empty() ? library : roots.front();
}

// Proton notes in config_info the build that made the prefix: its version,
// then files of that build (<build>/files/... for the builds kept in
// compatibilitytools.d, <build>/dist/... for Valve's).
std::string protonFromRecords(std::string_view configInfo) {
  std::size_t start = configInfo.find('\n');
  while (start != std::string_view::npos) {
    const std::size_t end = configInfo.find('\n', start + 1);
    const std::string line(trim(configInfo.substr(start + 1, end == std::string_view::npos ? end : end - start - 1)));
    start = end;
    if (!isLocalAbsolute(line)) continue;
    for (std::string_view part : {"/files/", "/dist/"}) {
      const auto pos = line.rfind(part);
      if (pos == std::string::npos) continue;
      const std::string proton = joinPath(line.substr(0, pos), "proton");
      if (isFile(proton)) return proton;
    }
  }
  return {};
}

// A build of that name where Steam keeps the ones it did not ship: the
// records may name a build moved since (a library moved, Steam reinstalled).
std::string protonByName(const std::string& name) {
  if (!plainName(name)) return {};
  std::vector<std::string> tools;
  for (const auto& root : steam::roots()) tools.push_back(joinPath(root, "compatibilitytools.d"));
  tools.emplace_back("/usr/share/steam/compatibilitytools.d");
  for (const auto& dir : tools) {
    const std::string proton = joinPath(dir, name, "proton");
    if (isFile(proton)) return proton;
  }
  return {};
}

Result<Runner> steamRunner(const std::string& prefix, const std::string& library) {
  const std::string compat = parentPath(prefix);
  const std::string configInfo = textOf(joinPath(compat, "config_info"));
  std::string name = firstLine(configInfo);
  if (name.empty()) name = firstLine(textOf(joinPath(compat, "version")));
  if (name.empty()) {
    return Error("Steam belum mencatat versi Proton untuk prefiks " + prefix +
                     ". Jalankan gamenya sekali lewat Steam, atau sebutkan program Wine di variabel WINE.",
                 ErrorKind::NotFound);
  }
  std::string proton = protonFromRecords(configInfo);
  if (proton.empty()) proton = protonByName(name);
  if (proton.empty()) return missing("Proton", name, "Steam", prefix);
  return protonBuild("Steam", name, proton, compat, steamClientFor(library));
}

// ----------------------------------------------------------------- Heroic

std::vector<std::string> heroicConfigDirs() {
  std::vector<std::string> out;
  if (auto c = xdg("XDG_CONFIG_HOME", ".config"); !c.empty()) out.push_back(joinPath(c, "heroic"));
  if (auto h = home(); !h.empty()) out.push_back(joinPath(h, ".var/app/com.heroicgameslauncher.hgl/config/heroic"));
  return out;
}

// The settings of the Heroic game whose prefix it is: Heroic gives Proton
// the folder and Proton makes <folder>/pfx in it.
std::optional<nlohmann::json> heroicGame(const std::string& prefix) {
  for (const auto& dir : heroicConfigDirs()) {
    for (const auto& file : filesEndingIn(joinPath(dir, "GamesConfig"), ".json")) {
      auto text = readFile(file, kMaxConfigBytes);
      if (!text) continue;
      auto doc = nlohmann::json::parse(*text, nullptr, false);
      if (!doc.is_object()) continue;
      for (const auto& [app, game] : doc.items()) {
        if (!game.is_object() || !game.contains("winePrefix") || !game["winePrefix"].is_string()) continue;
        const std::string folder = written(game["winePrefix"].get<std::string>());
        if (!folder.empty() && (folder == prefix || joinPath(folder, "pfx") == prefix)) return game;
      }
    }
  }
  return std::nullopt;
}

bool inHeroicPrefixes(const std::string& prefix) {
  const std::string h = home();
  if (h.empty()) return false;
  const std::string root = joinPath(h, "Games/Heroic/Prefixes") + "/";
  return prefix.rfind(root, 0) == 0;
}

Result<Runner> heroicRunner(const std::string& prefix, const nlohmann::json& game) {
  const nlohmann::json version = game.contains("wineVersion") ? game["wineVersion"] : nlohmann::json();
  auto field = [&](const char* key) {
    return version.is_object() && version.contains(key) && version[key].is_string() ? version[key].get<std::string>()
                                                                                    : std::string();
  };
  const std::string bin = written(field("bin"));
  std::string name = field("name");
  if (name.empty()) name = baseName(bin);
  if (bin.empty() && name.empty()) return unrecorded("Heroic", prefix, "Pilih versi Wine di Heroic");
  if (bin.empty() || !isFile(bin)) return missing("Wine", name, "Heroic", prefix);
  if (field("type") == "proton") {
    const std::string folder = baseName(prefix) == "pfx" ? parentPath(prefix) : prefix;
    const auto roots = steam::roots();
    return protonBuild("Heroic", name, bin, folder, roots.empty() ? std::string() : roots.front());
  }
  return wineBuild("Heroic", name, bin, prefix);
}

// ---------------------------------------------------------------- Bottles

Result<Runner> bottlesRunner(const std::string& prefix, std::string_view bottleYml) {
  const std::string name = yaml::scalarAt(bottleYml, {"Runner"}).value_or("");
  if (name.empty()) return unrecorded("Bottles", prefix, "Pilih runner di Bottles");
  // Bottles' name for the system's own Wine.
  if (name.rfind("sys-", 0) == 0) return wineBuild("Bottles", name, "wine", prefix);
  std::vector<std::string> data;
  // <data>/bottles/<bottle>: the runners lie beside the bottles.
  if (baseName(parentPath(prefix)) == "bottles") data.push_back(parentPath(parentPath(prefix)));
  if (auto d = xdg("XDG_DATA_HOME", ".local/share"); !d.empty()) data.push_back(joinPath(d, "bottles"));
  if (auto h = home(); !h.empty()) data.push_back(joinPath(h, ".var/app/com.usebottles.bottles/data/bottles"));
  if (plainName(name)) {
    for (const auto& d : data) {
      // Wine builds keep bin/ at the top, Proton builds below files/.
      for (std::string_view rel : {"bin/wine", "files/bin/wine"}) {
        const std::string wine = joinPath(d, "runners", name, rel);
        if (isFile(wine)) return wineBuild("Bottles", name, wine, prefix);
      }
    }
  }
  return missing("Runner", name, "Bottles", prefix);
}

// ----------------------------------------------------------------- Lutris

struct LutrisDirs {
  std::string config;  // games/*.yml (older releases), runners/wine.yml
  std::string data;    // games/*.yml (newer releases), runners/wine/<version>
};

std::vector<LutrisDirs> lutrisDirs() {
  std::vector<LutrisDirs> out;
  const std::string config = xdg("XDG_CONFIG_HOME", ".config");
  const std::string data = xdg("XDG_DATA_HOME", ".local/share");
  if (!config.empty() && !data.empty()) out.push_back({joinPath(config, "lutris"), joinPath(data, "lutris")});
  if (auto h = home(); !h.empty()) {
    const std::string flatpak = joinPath(h, ".var/app/net.lutris.Lutris");
    out.push_back({joinPath(flatpak, "config/lutris"), joinPath(flatpak, "data/lutris")});
  }
  return out;
}

Result<Runner> lutrisVersion(const std::string& prefix, const std::string& version, const LutrisDirs& dirs) {
  // Lutris' name for the system's own Wine.
  if (version == "system") return wineBuild("Lutris", version, "wine", prefix);
  if (plainName(version)) {
    const std::string wine = joinPath(dirs.data, "runners/wine", version, "bin/wine");
    if (isFile(wine)) return wineBuild("Lutris", version, wine, prefix);
  }
  return missing("Wine", version, "Lutris", prefix);
}

// The Lutris game whose prefix it is, and the Wine its file (else Lutris'
// own Wine settings) names; nothing when no game of Lutris has it.
std::optional<Result<Runner>> lutrisRunner(const std::string& prefix) {
  for (const auto& dirs : lutrisDirs()) {
    for (const std::string& games : {joinPath(dirs.data, "games"), joinPath(dirs.config, "games")}) {
      for (const auto& file : filesEndingIn(games, ".yml")) {
        auto text = readFile(file, kMaxConfigBytes);
        if (!text || written(yaml::scalarAt(*text, {"game", "prefix"}).value_or("")) != prefix) continue;
        std::string version = yaml::scalarAt(*text, {"wine", "version"}).value_or("");
        if (version.empty()) {
          auto defaults = readFile(joinPath(dirs.config, "runners/wine.yml"), kMaxConfigBytes);
          if (defaults) version = yaml::scalarAt(*defaults, {"wine", "version"}).value_or("");
        }
        if (version.empty()) return unrecorded("Lutris", prefix, "Pilih versi Wine di Lutris");
        return lutrisVersion(prefix, version, dirs);
      }
    }
  }
  return std::nullopt;
}

// Prefixes nobody manages, which the system's Wine may start: Wine's own
// and those kept side by side in ~/Games.
bool plainPrefix(const std::string& prefix) {
  if (prefix == defaultPrefix()) return true;
  const std::string h = home();
  return !h.empty() && (prefix == joinPath(h, ".wine") || parentPath(prefix) == joinPath(h, "Games"));
}

}  // namespace

Result<Runner> runnerOf(const std::string& prefixIn) {
  const std::string prefix = cleanPath(prefixIn);
  // The player's own choice, as game managers set it for what they start.
  if (auto named = getEnv("WINE"); !named.empty()) return wineBuild("WINE", named, named, prefix);
  if (auto library = steamLibraryOf(prefix); !library.empty()) return steamRunner(prefix, library);
  if (auto bottle = readFile(joinPath(prefix, "bottle.yml"), kMaxConfigBytes)) return bottlesRunner(prefix, *bottle);
  if (auto game = heroicGame(prefix)) return heroicRunner(prefix, *game);
  if (auto lutris = lutrisRunner(prefix)) return std::move(*lutris);
  if (inHeroicPrefixes(prefix)) return unrecorded("Heroic", prefix, "Pilih versi Wine untuk gamenya di Heroic");
  if (plainPrefix(prefix)) return systemWine(prefix);
  return Error("Tidak ada pengelola game yang mencatat Wine untuk prefiks " + prefix +
                   ". Sebutkan program Wine di variabel WINE.",
               ErrorKind::NotFound);
}

}  // namespace ovk::platform::wine
