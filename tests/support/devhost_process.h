// Starts the real dev host (ovk-devhost --port 0) as a child process with the
// environment a test chooses, and talks to it over loopback HTTP. Programs that
// link ovk_test_devhost get its path as OVK_DEVHOST_PATH.
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "program_process.h"
#include "temp_dir.h"

namespace ovk::test {

// The Windows-named folders the host reads (APPDATA, LOCALAPPDATA,
// USERPROFILE), each inside the test's temp folder.
inline std::map<std::string, std::string> devHostFolders(const TempDir& t) {
  return {{"APPDATA", t / "appdata"}, {"LOCALAPPDATA", t / "local"}, {"USERPROFILE", t / "home"}};
}

class DevHostProcess {
 public:
  // env entries replace or add variables; an empty value removes one.
  DevHostProcess(const std::string& binary, const std::map<std::string, std::string>& env,
                 const std::vector<std::string>& extraArgs = {}) {
    ProgramOptions options{{"--port", "0"}, env, {}, {}};
    options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
    auto started = ProgramProcess::start(binary, options);
    if (!started) {
      ADD_FAILURE() << started.error().message;
      return;
    }
    process_.emplace(std::move(*started));
    const std::string prefix = "listening on http://127.0.0.1:";
    if (auto line = process_->readLine(); line && line->starts_with(prefix))
      port_ = std::stoi(line->substr(prefix.size()));
    if (port_ > 0) client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Generous: a safety net for a hung command, never a speed requirement.
    if (client_) client_->set_read_timeout(120, 0);
  }
  // Asked to stop as the system would ask it; where no such request can be
  // sent (Wine has no console event for it), ended hard.
  ~DevHostProcess() {
    if (!process_) return;
    if (!process_->stop()) {
      (void)process_->kill();
      return;
    }
    (void)process_->wait();
  }

  bool ready() const { return port_ > 0; }
  int port() const { return port_; }

  // Calls a command with the JSON texts of its arguments; answers the parsed
  // Response, and the raw body in `raw` when given.
  nlohmann::json call(const std::string& name, const std::vector<std::string>& rawArgs, std::string* raw = nullptr) {
    std::string body = "{\"name\":" + nlohmann::json(name).dump() + ",\"args\":[";
    for (std::size_t i = 0; i < rawArgs.size(); ++i) {
      if (i) body += ',';
      body += rawArgs[i];
    }
    body += "]}";
    auto res = client_->Post("/call", body, "application/json");
    if (!res || res->status != 200) return nullptr;
    if (raw) *raw = res->body;
    return nlohmann::json::parse(res->body, nullptr, false);
  }

  // The same with the arguments as JSON values.
  nlohmann::json callJSON(const std::string& name, const nlohmann::json& args = nlohmann::json::array()) {
    std::vector<std::string> raw;
    for (const auto& a : args) raw.push_back(a.dump());
    return call(name, raw);
  }

  httplib::Client& http() { return *client_; }

  // Waits for the process to end; answers its exit status (-1 on a signal).
  int wait() { return process_ ? process_->wait() : -1; }

 private:
  std::optional<ProgramProcess> process_;
  int port_ = -1;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace ovk::test
