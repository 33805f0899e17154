// The launcher's shell (runLauncher) with a host and options of the tests':
//   ovk-bootstrap-probe.exe URL PORT CA.pem
//   ovk-bootstrap-probe.exe events
// With a URL, everything up to the window is the launcher's own code: the
// single-instance name, Microsoft's loader finding no runtime, the player's
// answer, the download over the guarded client, the signature check and the
// run of the bootstrapper. Only the client's seams differ: the test's host
// names resolve to a documentation address carried to 127.0.0.1:PORT, and
// the server's certificate comes from the test CA. The host does nothing.
// With "events" the runtime is taken as it is found (the tests' WebView2)
// and the host answers "probe:emit" by sending the page the event
// "cache:progress" with the call's argument as its payload, as the cache
// service does while it downloads, and "probe:hold" [EVENT] only once the
// test sets the named event EVENT. Its shutdown hook, once the held calls
// have answered, writes "shutdown" to the file OVK_PROBE_SHUTDOWN names (as
// the launcher's hook leaves its work on disk). Waiting for a launcher that
// is leaving, it prints "waiting".
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "common/ip_address.h"
#include "platform/entry.h"
#include "platform/env.h"
#include "platform/net.h"
#include "platform/windows/win32.h"
#include "shell/windows/launcher.h"

namespace {

ovk::winshell::LauncherOptions probeOptions() {
  ovk::winshell::LauncherOptions o;
  o.appId = std::string(ovk::settings_build::kAppID);
  o.window = {"Orvanel Launcher", 1280, 720, RGB(7, 13, 11)};
  o.userDataFolder = L"probe-data";
  o.assets = [](std::string_view) -> const ovk::page::Asset* { return nullptr; };
  o.bootstrap.signer = std::string(ovk::settings_build::kWebView2BootstrapperSigner);
  o.bootstrap.ask = ovk::winshell::askToInstallRuntime;
  return o;
}

int finish(const ovk::Status& status) {
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}

int downloadingBootstrapper(const std::string& url, std::uint16_t port, const std::string& caFile) {
  auto o = probeOptions();
  o.bootstrap.url = url;
  o.bootstrap.client.caFile = caFile;
  o.bootstrap.client.resolver = [](const ovk::CancelToken&, const std::string&,
                                   std::chrono::milliseconds) -> ovk::Result<std::vector<ovk::IPAddress>> {
    return std::vector<ovk::IPAddress>{*ovk::parseIPAddress("203.0.113.10")};
  };
  o.bootstrap.client.dialer = [port](const ovk::CancelToken& cancel, const ovk::net::DialTarget&,
                                     std::chrono::milliseconds limit) {
    return ovk::platform::dialTCP(*ovk::parseIPAddress("127.0.0.1"), port, limit,
                                  [&cancel] { return cancel.canceled(); });
  };
  ovk::shell::HostLink host;
  host.startup = [](ovk::shell::Shell*) {};
  host.call = [](std::string, std::vector<std::string>, ovk::shell::HostLink::Answer answer) { answer({}); };
  host.shutdown = [] {};
  return finish(ovk::winshell::runLauncher(o, host));
}

constexpr std::string_view kAnswerOk = R"({"ok":true,"data":null})";
constexpr std::string_view kAnswerUnknown = R"({"ok":false,"data":null,"error":"unknown"})";

// A call that answers once the named event the test holds is set: a slow
// call still draining after the window has gone.
void answerWhenSet(const std::string& eventName, ovk::shell::HostLink::Answer answer) {
  ovk::platform::win::UniqueHandle event(
      ::OpenEventW(SYNCHRONIZE, FALSE, ovk::platform::win::toWide(eventName).c_str()));
  if (!event) {
    answer(R"({"ok":false,"data":null,"error":"no event"})");
    return;
  }
  ::WaitForSingleObject(event.get(), INFINITE);
  answer(std::string(kAnswerOk));
}

// The shutdown hook's mark on disk, written through to the file system.
void noteShutdown() {
  const std::string path = ovk::platform::getEnv("OVK_PROBE_SHUTDOWN");
  if (path.empty()) return;
  ovk::platform::win::UniqueHandle file(::CreateFileW(ovk::platform::win::toWide(path).c_str(), GENERIC_WRITE, 0,
                                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD n = 0;
  ::WriteFile(file.get(), "shutdown\n", 9, &n, nullptr);
  ::FlushFileBuffers(file.get());
}

int emittingHost() {
  std::atomic<ovk::shell::Shell*> shell{nullptr};
  std::mutex mu;
  std::vector<std::thread> held;
  ovk::shell::HostLink host;
  host.startup = [&shell](ovk::shell::Shell* s) { shell = s; };
  host.call = [&](std::string callName, std::vector<std::string> args, ovk::shell::HostLink::Answer answer) {
    const std::string_view name = callName;
    if (name == "probe:emit" && args.size() == 1 && shell) {
      shell.load()->emit("cache:progress", nlohmann::json::parse(args[0], nullptr, false));
      answer(std::string(kAnswerOk));
      return;
    }
    if (name == "probe:hold" && args.size() == 1) {
      const auto doc = nlohmann::json::parse(args[0], nullptr, false);
      if (doc.is_string()) {
        std::lock_guard lock(mu);
        held.emplace_back(answerWhenSet, doc.get<std::string>(), std::move(answer));
        return;
      }
    }
    answer(std::string(kAnswerUnknown));
  };
  host.shutdown = [&] {
    {
      std::lock_guard lock(mu);
      for (auto& t : held) t.join();
    }
    noteShutdown();
  };
  auto o = probeOptions();
  // Noted for the test, which then lets the running launcher finish.
  o.waiting = [] {
    std::printf("waiting\n");
    std::fflush(stdout);
  };
  return finish(ovk::winshell::runLauncher(o, host));
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = ovk::platform::enterProgram(argc, argv);
  if (args.size() == 2 && args[1] == "events") return emittingHost();
  if (args.size() == 4) {
    return downloadingBootstrapper(args[1], static_cast<std::uint16_t>(std::atoi(args[2].c_str())), args[3]);
  }
  std::fprintf(stderr, "usage: ovk-bootstrap-probe URL PORT CA.pem | events\n");
  return 2;
}
