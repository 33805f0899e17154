// What every test that builds a real App shares: options that keep the App's
// own network traffic on this machine. The shell is the kit's FakeShell.
#pragma once
#include "host/app.h"

namespace ovk::hosttest {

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
