// ovk-admin check-config: which keys of a configuration document the
// launcher takes or skips, and the view its page then gets.
#include <chrono>
#include <iostream>
#include <set>

#include "build_settings.h"
#include "community/config_merge.h"
#include "community/default_config.h"
#include "community/get_json.h"
#include "community/network_service.h"
#include "common/json_decode.h"
#include "documents.h"
#include "verbs.h"

namespace ovk::admin {

namespace cm = community;

// parseArgs holds this verb to exactly one positional and, with no options listed, refuses every
// option but --help and -h as a usage error.
const VerbSyntax kCheckConfigSpec{
    "check-config",
    "FILE",
    "Reads a launcher configuration document as the launcher reads the one at its\n"
    "configuration address (one JSON object of at most 1048576 bytes) and merges\n"
    "it over the launcher's built-in default the way the launcher does.\n"
    "Prints, in merge order, each key the launcher takes, skips (with the rule it\n"
    "fails) or keeps from its default, the keys it ignores, and then the\n"
    "configuration as the page gets it.\n\n"
    "Exit status: 0 every key taken, 1 a key skipped or the document refused,\n"
    "2 usage error.\n",
    1,
    {},
    {}};

namespace {

// The remote keys the merge never takes, and why.
std::string ignoredWhy(const std::string& key) {
  static const std::set<std::string> kBuiltIn = {"configUrl", "authUrl", "gatesFromLocal", "gates"};
  return kBuiltIn.contains(key) ? "always the launcher's own" : "not a key the launcher reads";
}

}  // namespace

// Runs the launcher's merge and prints its steps, then compares the document's keys with those
// steps to find the ones the merge did not report on. Once the document is read, only skipped keys
// change the exit status: absent and ignored keys are printed and still give 0.
int runCheckConfig(const Args& args) {
  const std::string& file = args.positional[0];
  auto doc = readCommunityDocument(file, "; the launcher would keep its stored or built-in configuration");
  if (!doc) return kExitRefused;

  nlohmann::json base;
  // The merge gets an object whatever happens: a default that does not parse, or is no object,
  // counts as an empty one.
  if (!parseJSON(cm::defaultConfigBytes(), base) || !base.is_object()) base = nlohmann::json::object();
  auto merged = cm::mergeNetworkConfig(base, *doc);
  // Each step's key is recorded whatever its outcome, so the loop after this one reports only keys
  // that had no step.
  std::set<std::string> visited;
  for (const auto& step : merged.steps) {
    visited.insert(step.key);
    switch (step.outcome) {
      case cm::MergeStep::Outcome::Taken:
        std::cout << "take   " << step.key << "\n";
        break;
      case cm::MergeStep::Outcome::Skipped:
        std::cout << "skip   " << step.key << ": " << step.reason << "\n";
        // A skip is told twice: in merge order on standard output, and on standard error with the
        // file's name.
        complain(file, "key \"" + step.key + "\" is skipped: " + step.reason);
        break;
      case cm::MergeStep::Outcome::Absent:
        std::cout << "keep   " << step.key << " (not in the document: the built-in value stays)\n";
        break;
    }
  }
  // nlohmann::json keeps object keys sorted, so ignored keys come out in sorted order, not in the
  // document's.
  for (const auto& [key, value] : doc->items()) {
    if (!visited.contains(key)) std::cout << "ignore " << key << " (" << ignoredWhy(key) << ")\n";
  }

  const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  nlohmann::json info = {{"source", "web"}, {"at", at}, {"skipped", merged.skipped}};
  nlohmann::json view = cm::networkConfigView(merged.merged, info);
  // Set after the view is built, so it replaces any version the view already holds.
  view["version"] = settings_build::kVersion;
  std::cout << "\nthe page gets:\n" << view.dump(2) << "\n";
  return merged.skipped.empty() ? kExitOK : kExitRefused;
}

}  // namespace ovk::admin
