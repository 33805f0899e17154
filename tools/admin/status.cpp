// ovk-admin status: the status publisher. Asks the game server and times
// the gates, and writes the status document the launcher reads, once or
// every few seconds, for any static web server to serve.
#include <chrono>
#include <cmath>
#include <future>
#include <iostream>
#include <thread>

#include "common/json_decode.h"
#include "community/server_status.h"
#include "documents.h"
#include "net/buffered_client.h"
#include "output_file.h"
#include "platform/fs.h"
#include "status_config.h"
#include "status_probe.h"
#include "stop_signal.h"
#include "verbs.h"

namespace ovk::admin {

const VerbSyntax kStatusSpec{
    "status",
    "CONFIG OUT_FILE [--once] [--every SECONDS]",
    "Publishes the server status document the launcher reads at its status address\n"
    "(/data/server.json): writes it to OUT_FILE, for a web server to serve, every\n"
    "SECONDS (default 60) until SIGTERM or SIGINT, or once with --once.\n\n"
    "Each round asks the game server's HTTP endpoint (CONFIG's \"server\") for\n"
    "/dynamic.json, else /info.json and /players.json (5 seconds and 1 MiB per\n"
    "answer), times three TCP connects to each gate's address (the median, in\n"
    "milliseconds: \"ok\" below \"warnMs\", \"warn\" below \"badMs\", else \"bad\";\n"
    "\"none\" with ping_ms null when it cannot be reached), and copies the\n"
    "providers. The document is checked with the launcher's own rules and replaces\n"
    "OUT_FILE in one step, so the web server never serves half of one. A server\n"
    "that does not answer is published as offline, with the last player slots\n"
    "seen (else CONFIG's \"max\", else 0). So is one whose counts pass CONFIG's\n"
    "\"max\" or 2048 (the game server's own ceiling): such counts are never\n"
    "published nor remembered. A round that cannot write says so on standard\n"
    "error and leaves the last document in place; after 10 such rounds in a row\n"
    "the publisher exits with status 1, for its service manager to restart it.\n\n"
    "CONFIG is a JSON object:\n"
    "  {\"server\": \"http://play.example.org:30120\",\n"
    "   \"max\": 128,\n"
    "   \"gates\": [{\"id\": \"utama\", \"address\": \"play.example.org:30120\"},\n"
    "             {\"id\": \"jakarta\", \"address\": \"jkt.example.org:30120\"}],\n"
    "   \"warnMs\": 80, \"badMs\": 150,\n"
    "   \"providers\": [{\"id\": \"tsel\", \"label\": \"Telkomsel\", \"saran\": \"jakarta\"}]}\n"
    "\"max\" (at most 2048), \"warnMs\" (80), \"badMs\" (150) and \"providers\" may be\n"
    "left out.\n"
    "CONFIG is read once, at the start.\n\n"
    "  --once           one round, then exit\n"
    "  --every SECONDS  time from the start of one round to the next (default 60)\n\n"
    "Exit status: 0 written (with --once) or stopped by a signal, 1 the document\n"
    "could not be written (with --once; else 10 rounds in a row), 2 usage error or a CONFIG with problems\n"
    "(every one listed; nothing is written).\n",
    2,
    {"--every"},
    {},
    {"--once"}};

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr double kDefaultEverySeconds = 60;
constexpr double kMaxEverySeconds = 86400;
constexpr auto kStopPoll = std::chrono::milliseconds(50);
constexpr int kMaxFailedRounds = 10;

std::optional<double> everySeconds(const Args& args) {
  auto text = args.option("--every");
  if (!text) return kDefaultEverySeconds;
  try {
    std::size_t used = 0;
    double v = std::stod(*text, &used);
    if (used == text->size() && std::isfinite(v) && v > 0 && v <= kMaxEverySeconds) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::int64_t unixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The slots of the document already published, when it shows the server
// online: the last value seen survives a restart of the publisher.
// A slot count past the ceiling (an earlier publisher's absurd reading, a
// hand-edited file) is not taken up again.
std::optional<std::uint64_t> publishedMax(const std::string& outFile, std::uint64_t ceiling) {
  auto text = platform::readFile(outFile, kServerBodyLimit);
  json doc;
  if (!text || !parseJSON(*text, doc) || !community::validServerStatus(doc)) return std::nullopt;
  if (!doc["server"]["online"].get<bool>()) return std::nullopt;
  const auto max = doc["server"]["max"].get<std::uint64_t>();
  if (max > ceiling) return std::nullopt;
  return max;
}

// The most players or slots a reading may show: the configured slots when
// given, else the game server's own ceiling.
std::uint64_t countCeiling(const StatusConfig& config) {
  return std::min(config.max.value_or(kSlotCeiling), kSlotCeiling);
}

// Waits for the future, cancelling the work when a stop is asked for.
template <typename T>
T await(std::future<T>& f, const CancelToken& cancel) {
  while (f.wait_for(kStopPoll) != std::future_status::ready) {
    if (stopRequested()) cancel.cancel();
  }
  return f.get();
}

class Publisher {
 public:
  Publisher(StatusConfig config, std::string outFile)
      : config_(std::move(config)),
        outFile_(std::move(outFile)),
        ceiling_(countCeiling(config_)),
        lastMax_(publishedMax(outFile_, ceiling_)) {
    net::BufferedClientOptions options;
    options.timeout = kServerRequestDeadline;
    // The admin's own game server, usually on a private address of the
    // same network: plain HTTP is what it speaks.
    options.protocols = "http,https";
    client_ = net::newBufferedClient(options, "answered with a redirect, which the publisher does not follow");
  }

  // One round; false (with the reason on standard error) when nothing was
  // written. A round cut short by a stop writes nothing and says nothing.
  bool round() {
    CancelToken cancel;
    auto server = std::async(std::launch::async, [&] { return probeServer(*client_, config_, cancel); });
    std::vector<std::future<std::optional<std::int64_t>>> timings;
    for (const auto& g : config_.gates) {
      timings.push_back(std::async(std::launch::async, [&cancel, &g] { return timeGate(g, cancel); }));
    }
    ServerReading s = await(server, cancel);
    std::vector<GateReading> gates;
    for (std::size_t i = 0; i < timings.size(); ++i) gates.push_back({config_.gates[i].id, await(timings[i], cancel)});
    if (cancel.canceled()) return false;

    if (s.online && (s.players > ceiling_ || s.max > ceiling_)) {
      // A faulty answer is published as no answer: the slots shown stay
      // the last sane ones, and nothing absurd is remembered.
      s.online = false;
      s.why = "the game server reports " + std::to_string(s.players) + " players in " + std::to_string(s.max) +
              " slots, past the ceiling of " + std::to_string(ceiling_);
    }
    if (s.online) {
      // Slots lowered while more players are on than fit still show
      // everyone: the launcher refuses players above max.
      s.max = std::max(s.max, s.players);
      lastMax_ = s.max;
    } else {
      s.players = 0;
      s.max = lastMax_.value_or(config_.max.value_or(0));
    }
    const std::string text = statusDocument(unixSeconds(), s, gates, config_);
    json reread;
    if (!parseJSON(text, reread)) return failed("the document built is not JSON");
    if (auto fault = community::serverStatusFault(reread); !fault.empty()) {
      return failed("the launcher would refuse the document: " + fault);
    }
    if (auto w = replaceFile(outFile_, text); !w) return failed("cannot write it: " + w.error().message);
    // Told when it changes, not every round: the service's log stays readable.
    if (wasOnline_ != s.online) {
      if (s.online) std::cout << "server online: " << s.players << "/" << s.max << " players\n" << std::flush;
      else std::cout << "server offline: " << s.why << "\n" << std::flush;
    }
    wasOnline_ = s.online;
    return true;
  }

 private:
  bool failed(const std::string& why) {
    complain(outFile_, why + "; the last document stays");
    return false;
  }

  StatusConfig config_;
  std::string outFile_;
  std::uint64_t ceiling_;
  std::optional<std::uint64_t> lastMax_;
  std::optional<bool> wasOnline_;
  std::shared_ptr<net::HTTPClient> client_;
};

}  // namespace

int runStatus(const Args& args) {
  const std::string& configFile = args.positional[0];
  const std::string& outFile = args.positional[1];
  auto every = everySeconds(args);
  if (!every) {
    complain("--every", "must be a number of seconds above 0, at most 86400");
    printUsage(kStatusSpec);
    return kExitUsage;
  }

  auto text = readDocument(configFile, kServerBodyLimit);
  json doc;
  std::vector<std::string> problems;
  if (!text) {
    problems.push_back(text.error().message);
  } else if (!parseJSON(*text, doc)) {
    problems.push_back("is not JSON");
  }
  StatusConfigReading reading;
  if (problems.empty()) {
    reading = readStatusConfig(doc);
    problems = reading.problems;
  }
  if (!problems.empty()) {
    for (const auto& p : problems) complain(configFile, p);
    complain(configFile, std::to_string(problems.size()) + " problem(s); nothing was written");
    return kExitUsage;
  }

  catchStopSignals();
  Publisher publisher(std::move(reading.config), outFile);
  if (args.flag("--once")) {
    if (publisher.round()) return kExitOK;
    if (stopRequested()) complain(outFile, "stopped before the document was written; the last document stays");
    return kExitRefused;
  }
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*every));
  int failedInARow = 0;
  while (!stopRequested()) {
    const auto next = Clock::now() + period;
    if (publisher.round()) {
      failedInARow = 0;
    } else if (!stopRequested() && ++failedInARow == kMaxFailedRounds) {
      // Something a restart may mend (a full disk, a folder gone): the
      // service manager's restart acts on a failed exit, not on complaints.
      complain(outFile, std::to_string(kMaxFailedRounds) + " rounds in a row wrote nothing; exiting");
      return kExitRefused;
    }
    while (!stopRequested() && Clock::now() < next) {
      std::this_thread::sleep_for(std::min<Clock::duration>(kStopPoll, next - Clock::now()));
    }
  }
  return kExitOK;
}

}  // namespace ovk::admin
