// Linux only: the cache service's cases whose fault Windows does not have in
// this form. Opening the folder asks the desktop's file manager over D-Bus
// and falls back to xdg-open, and makes the folder with mode 0700 (Windows
// goes to Explorer and has no mode bits); a named pipe among the files to
// clean stops the cleaning (a Windows folder listing holds no such entry).
#include <sys/stat.h>

#include "platform/posix/file_manager.h"
#include "service_fixture.h"

using nlohmann::json;
using ovk::test::CleanTest;
using ovk::test::ServiceTest;
namespace pf = ovk::platform;
namespace sc = ovk::servercache;

namespace {

TEST_F(ServiceTest, OpenFolderShowsItInTheFileManager) {
  const std::string dir = cacheDir();
  ASSERT_TRUE(call("cache:openFolder").ok());
  auto st = pf::lstatEntry(dir);
  ASSERT_TRUE(st.ok() && st->isDir);
  EXPECT_EQ(st->mode & 0777, 0700u);
  ASSERT_EQ(runner->runs.size(), 1u);
  EXPECT_EQ(runner->runs[0], (std::vector<std::string>{
                                 "gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                 "--object-path", "/org/freedesktop/FileManager1", "--method",
                                 "org.freedesktop.FileManager1.ShowFolders", "['" + pf::xdg::fileURI(dir) + "']", ""}));
  EXPECT_TRUE(runner->detached.empty());

  // No file manager on the bus: the folder opens with the default handler.
  runner->fileManagerStatus = 1;
  ASSERT_TRUE(call("cache:openFolder").ok());
  ASSERT_EQ(runner->detached.size(), 1u);
  EXPECT_EQ(runner->detached[0], (std::vector<std::string>{"xdg-open", dir}));
  runner->fileManagerStarts = false;
  runner->openerStarts = false;
  EXPECT_EQ(error("cache:openFolder"), "exec xdg-open: No such file or directory");
}

TEST_F(CleanTest, SpecialFilesStopEverything) {
  ASSERT_EQ(mkfifo(pf::joinPath(app, "data", "server-cache", "pipe").c_str(), 0600), 0);
  EXPECT_EQ(error("clean:sizes"), sc::kMsgUnsupportedFileType);
}

}  // namespace
