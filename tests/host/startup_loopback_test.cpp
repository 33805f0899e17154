// The configuration load that startup begins stays on this machine, seen
// from a listening loopback socket; shutdown cuts the network's requests
// short.
#include <gtest/gtest.h>

#include <future>

#include "canary.h"
#include "env_override.h"
#include "fake_shell.h"
#include "temp_dir.h"
#include "test_app.h"

// The configuration load that startup begins goes where the test options
// send it: a loopback port (here one that listens, to see the connection
// arrive), never the build's real host.
TEST(AppStartup, ConfigurationLoadStaysOnThisMachine) {
  ovk::test::CanaryListener listener;
  ASSERT_GT(listener.port(), 0);
  ovk::test::TempDir t;
  ovk::test::EnvOverride env({{"APPDATA", t.path()}});
  ovk::test::FakeShell shell;
  {
    ovk::host::App app(ovk::hosttest::offlineOptions(listener.port()));
    app.startup(&shell);
    // The connection is closed as it is taken: the load fails and falls
    // back to the embedded default.
    ASSERT_TRUE(listener.connectionWithin(std::chrono::seconds(20)))
        << "the configuration load never reached the loopback port";
    EXPECT_TRUE(app.Call("config", {}).ok);
  }
}

// Quitting does not wait on the network: a status fetch that a dead network
// would hold for its whole time limit (a port that takes the connection and
// never answers) is cut short by shutdown, and the call answers at once.
TEST(AppShutdown, RequestsInFlightAreCutShort) {
  // Never accepted: the connection is made and the TLS handshake waits.
  ovk::test::CanaryListener silent;
  ASSERT_GT(silent.port(), 0);
  ovk::test::TempDir t;
  ovk::test::EnvOverride env({{"APPDATA", t.path()}});
  ovk::test::FakeShell shell;
  ovk::host::App app(ovk::hosttest::offlineOptions(silent.port()));
  app.startup(&shell);
  std::promise<ovk::host::Response> answered;
  app.post("server:status", {}, [&](ovk::host::Response r) { answered.set_value(std::move(r)); });
  app.shutdown();
  auto future = answered.get_future();
  // Answered by the time shutdown returns: it waits for every call.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  const ovk::host::Response r = future.get();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.data["error"], std::string(ovk::community::kMsgStatusTimeout))
      << "the request ran out its time limit instead of being cut short";
  EXPECT_TRUE(r.data["error"].is_string()) << r.data.dump();
}
