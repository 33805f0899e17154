// Starts the real dev host (ovk-devhost --port 0) as a child process with the
// environment a test chooses, and talks to it over loopback HTTP. Programs that
// link ovk_test_devhost get its path as OVK_DEVHOST_PATH.
#pragma once
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      for (const auto& [k, v] : env) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
      }
      std::vector<std::string> args = {binary, "--port", "0"};
      args.insert(args.end(), extraArgs.begin(), extraArgs.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
    char line[256] = {0};
    if (stdout_ && fgets(line, sizeof line, stdout_)) {
      std::string s(line);
      auto pos = s.rfind(':');
      if (s.rfind("listening on http://127.0.0.1:", 0) == 0 && pos != std::string::npos) port_ = std::stoi(s.substr(pos + 1));
    }
    if (port_ > 0) client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Generous: a safety net for a hung command, never a speed requirement.
    if (client_) client_->set_read_timeout(120, 0);
  }
  ~DevHostProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      int st;
      waitpid(pid_, &st, 0);
    }
    if (stdout_) fclose(stdout_);
  }

  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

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
  int wait() {
    int st = 0;
    waitpid(pid_, &st, 0);
    exited_ = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = -1;
  bool exited_ = false;
  FILE* stdout_ = nullptr;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace ovk::test
