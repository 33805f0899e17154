// ovk-devhost: the real App behind a loopback HTTP server, for browser tests
// and for driving the host without a window. Never shipped.
//
//   ovk-devhost --port N        (0 picks a free port)
//     [--ca-file PEM]           trust these CAs instead of the system's (community client)
//     [--connect-to H:P:H2:P2]  send requests for H:P to H2:P2, keeping the name (repeatable)
//     [--network]               let the community client reach any address
//
// The dev host runs in tests. Unless --network is given or it runs inside a
// network namespace that a test made (where names resolve as the test says),
// every community request that no --connect-to entry claims goes to a closed
// loopback port: the launcher's endpoints must never be contacted from a test.
//   POST /call    {"name": s, "args": [...]}  -> Response JSON
//   GET  /events  Server-Sent Events of host events
//   POST /dialog  {"kind": "folder"|"save", "path": s} queues a dialog answer
//   GET  /effects shell operations performed so far
//   GET  /...     the embedded page, with the host runtime injected
// Only requests to its own loopback address and port are served, with no
// Origin or its own, and /call and /dialog only with application/json bodies.
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "headless_shell.h"
#include "request_guard.h"
#include "host/app.h"
#include "page/assets.h"

namespace ovk::shell {
// runtime_transport.js beside this file joined with the shared host runtime
// (cmake/Embed.cmake, ovk_host_runtime).
std::string_view devhostHostRuntime();
}  // namespace ovk::shell

namespace {

std::string injectRuntime(std::string_view html) {
  const std::string tag = "<script src=\"/__ovk/runtime.js\"></script>";
  std::string out(html);
  auto pos = out.find("<head>");
  if (pos == std::string::npos) return tag + out;
  out.insert(pos + 6, tag);
  return out;
}

// True inside a named network namespace ("ip netns add"), the way
// "ip netns identify" tells: its file in /run/netns is our namespace.
bool inOwnNetworkNamespace() {
  struct stat self {};
  if (stat("/proc/self/ns/net", &self) != 0) return false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
    struct stat ns {};
    if (stat(e.path().c_str(), &ns) == 0 && ns.st_ino == self.st_ino && ns.st_dev == self.st_dev) return true;
  }
  return false;
}

struct Stopper {
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  void request() {
    {
      std::lock_guard lock(mu);
      stop = true;
    }
    cv.notify_all();
  }
};

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  ovk::host::App::Options options;
  bool anyNetwork = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--ca-file") == 0 && i + 1 < argc) options.network.caFile = argv[++i];
    else if (std::strcmp(argv[i], "--connect-to") == 0 && i + 1 < argc) options.network.connectTo.push_back(argv[++i]);
    else if (std::strcmp(argv[i], "--network") == 0) anyNetwork = true;
  }
  // Matches every host and port not claimed above.
  if (!anyNetwork && !inOwnNetworkNamespace()) options.network.connectTo.push_back("::127.0.0.1:1");
  if (port < 0 || port > 65535) {
    std::cerr << "usage: ovk-devhost --port N [--ca-file PEM] [--connect-to H:P:H2:P2]... [--network]\n";
    return 2;
  }

  // SIGTERM and SIGINT are taken by one waiting thread; block them first so
  // that every other thread inherits the mask.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Stopper stopper;
  std::atomic<bool> stopping{false};
  ovk::devhost::HeadlessShell shell([&] { stopper.request(); });
  ovk::host::App app(std::move(options));

  httplib::Server svr;
  svr.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // `port` holds the bound port before the server starts listening.
  svr.set_pre_routing_handler([&port](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    const std::string origin = req.get_header_value("Origin");
    const std::string type = req.get_header_value("Content-Type");
    std::optional<std::string_view> sentOrigin;
    if (req.has_header("Origin")) sentOrigin = origin;
    auto refusal = ovk::devhost::refuseRequest({req.method, req.path, host, sentOrigin, type}, port);
    if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
    res.status = refusal->status;
    res.set_content(refusal->reason + "\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });

  svr.Post("/call", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("name") || !body["name"].is_string() ||
        !body.contains("args") || !body["args"].is_array()) {
      res.status = 400;
      res.set_content("body must be {\"name\": string, \"args\": [...]}", "text/plain");
      return;
    }
    ovk::host::Args args;
    for (const auto& a : body["args"]) args.push_back(a.dump());
    // On the App's call pool, as in the launcher; this connection's thread
    // only waits for the answer.
    auto answer = std::make_shared<std::promise<ovk::host::Response>>();
    auto got = answer->get_future();
    app.post(body["name"].get<std::string>(), std::move(args),
             [answer](ovk::host::Response r) { answer->set_value(std::move(r)); });
    res.set_content(got.get().toJSON(), "application/json");
  });

  svr.Post("/dialog", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.value("kind", nlohmann::json()).is_string() ||
        !body.value("path", nlohmann::json()).is_string()) {
      res.status = 400;
      return;
    }
    std::string kind = body["kind"];
    if (kind != "folder" && kind != "save") {
      res.status = 400;
      return;
    }
    shell.queueDialog(kind, body["path"]);
    res.set_content("{}", "application/json");
  });

  svr.Get("/effects", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(shell.effects().dump(), "application/json");
  });

  svr.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
    auto seq = std::make_shared<std::uint64_t>(shell.lastSeq());
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider("text/event-stream", [&, seq](size_t, httplib::DataSink& sink) {
      if (stopping) return false;
      auto events = shell.eventsAfter(*seq, std::chrono::milliseconds(250));
      if (events.empty()) {
        static const std::string ping = ": ping\n\n";
        return sink.write(ping.data(), ping.size());
      }
      for (const auto& e : events) {
        std::string chunk = "event: " + e.name + "\ndata: " + e.data + "\n\n";
        if (!sink.write(chunk.data(), chunk.size())) return false;
        *seq = e.seq;
      }
      return true;
    });
  });

  svr.Get("/__ovk/runtime.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(ovk::shell::devhostHostRuntime()), "text/javascript; charset=utf-8");
  });

  svr.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const ovk::page::Asset* a = ovk::page::findAsset(req.path);
    if (!a) {
      res.status = 404;
      return;
    }
    std::string_view bytes(reinterpret_cast<const char*>(a->bytes.data()), a->bytes.size());
    res.set_header("Cache-Control", "no-store");
    if (a->path == "index.html") {
      res.set_content(injectRuntime(bytes), std::string(a->mime));
    } else {
      res.set_content(std::string(bytes), std::string(a->mime));
    }
  });

  if (port == 0) {
    port = svr.bind_to_any_port("127.0.0.1");
    if (port < 0) {
      std::cerr << "ovk-devhost: cannot bind 127.0.0.1\n";
      return 1;
    }
  } else if (!svr.bind_to_port("127.0.0.1", port)) {
    std::cerr << "ovk-devhost: cannot bind 127.0.0.1:" << port << "\n";
    return 1;
  }

  std::thread starter([&] { app.startup(&shell); });
  std::thread server([&] { svr.listen_after_bind(); });
  std::thread signals([&] {
    int sig = 0;
    sigwait(&sigs, &sig);
    stopper.request();
  });
  signals.detach();

  std::printf("listening on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);

  {
    std::unique_lock lock(stopper.mu);
    stopper.cv.wait(lock, [&] { return stopper.stop; });
  }
  stopping = true;
  shell.wakeAll();
  // Let the answer to "win:close" reach the page before the socket closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // As the launcher ends: the host's work stops and its calls answer before
  // the server goes (a connection waiting for a call would hold it up).
  starter.join();
  app.shutdown();
  svr.stop();
  server.join();
  return 0;
}
