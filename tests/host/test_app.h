// What every test that builds a real App shares: a shell that shows nothing,
// and options that keep the App's own network traffic on this machine.
#pragma once
#include "host/app.h"

namespace ovk::hosttest {

class QuietShell final : public shell::Shell {
 public:
  void quit() override {}
  void minimize() override {}
  Result<std::string> clipboardRead() override { return std::string(); }
  Status clipboardWrite(std::string_view) override { return {}; }
  Result<std::string> folderDialog(const shell::FolderDialogOptions&) override { return std::string(); }
  Result<std::string> saveDialog(const shell::SaveDialogOptions&) override { return std::string(); }
  Status openURL(std::string_view) override { return {}; }
  void emit(std::string_view, const nlohmann::json&) override {}
};

// Every host and port the App asks for (the configuration load at startup,
// status and Discord requests) connects to a closed loopback port instead;
// the names stay as they are. The cache client needs no such entry here: its
// addresses come only from the remote configuration, which never loads.
inline host::App::Options offlineOptions(int loopbackPort = 1) {
  host::App::Options options;
  options.network.connectTo.push_back("::127.0.0.1:" + std::to_string(loopbackPort));
  return options;
}

}  // namespace ovk::hosttest
