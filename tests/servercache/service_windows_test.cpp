// Windows only: opening the package folder goes to Explorer, started on its
// own from the system folder with the path (Linux asks the desktop's file
// manager instead: service_linux_test).
#include "service_fixture.h"

using ovk::test::ServiceTest;
namespace pf = ovk::platform;

namespace {

TEST_F(ServiceTest, OpenFolderShowsItInExplorer) {
  env.set("SystemRoot", "C:\\Windows");
  const std::string dir = cacheDir();
  ASSERT_TRUE(call("cache:openFolder").ok());
  auto st = pf::lstatEntry(dir);
  ASSERT_TRUE(st.ok() && st->isDir) << "the folder is made before it is shown";
  EXPECT_TRUE(runner->runs.empty());
  ASSERT_EQ(runner->detached.size(), 1u);
  EXPECT_EQ(runner->detached[0], (std::vector<std::string>{"C:\\Windows\\explorer.exe", dir}));

  runner->openerStarts = false;
  // The (fake) runner's failure is passed on as it is.
  EXPECT_EQ(error("cache:openFolder"), "exec xdg-open: No such file or directory");
}

}  // namespace
