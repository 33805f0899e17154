// Linux only: the download's file is created readable by its owner alone.
// Windows has no mode bits; a new file there takes its folder's access list,
// which for the player's own folders is already theirs alone.
#include <sys/stat.h>

#include "download_fixture.h"

namespace ovk::servercache {
namespace {

TEST_F(DownloadTest, FreshDownloadIsCreatedForItsOwnerOnly) {
  EXPECT_EQ(outcome(download()), "ok");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // created 0600
}

}  // namespace
}  // namespace ovk::servercache
