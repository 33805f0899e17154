// The configuration load that startup begins stays on this machine, seen
// from a listening loopback socket.
#include <gtest/gtest.h>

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
