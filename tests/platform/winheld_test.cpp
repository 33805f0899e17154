// Waiting out a holder of files, as plain logic on every platform: Wine has
// no virus scanner that holds fresh files.
#include "platform/winheld.h"

#include <gtest/gtest.h>

#include <chrono>

namespace w = ovk::platform::win;
using namespace std::chrono_literals;

TEST(WinHeld, OnlyAHoldersRefusalIsWaitedOut) {
  using Op = w::HeldOp;
  struct Case {
    Op op;
    unsigned long err;
    bool held;
    const char* what;
  } cases[] = {
      {Op::Rename, 5, true, "access denied: a file below the folder is open"},
      {Op::Rename, 32, true, "sharing violation: the folder itself is open"},
      {Op::Rename, 33, true, "lock violation"},
      {Op::Rename, 145, false, "folder not empty: a folder's name taken"},
      {Op::Removal, 5, false, "access denied: a refusal that lasts (a running program, a link Wine cannot remove)"},
      {Op::Removal, 32, true, "sharing violation: a file opened without delete sharing"},
      {Op::Removal, 33, true, "lock violation"},
      {Op::Removal, 145, true, "folder not empty: its files' deletion waits for their holder"},
  };
  for (const auto& c : cases) EXPECT_EQ(w::heldByAnother(c.op, c.err), c.held) << c.what;
  for (unsigned long other : {0ul, 2ul, 3ul, 17ul, 80ul, 87ul, 123ul, 183ul}) {
    EXPECT_FALSE(w::heldByAnother(Op::Rename, other)) << other;
    EXPECT_FALSE(w::heldByAnother(Op::Removal, other)) << other;
  }
}

TEST(WinHeld, PausesGrowThenStayAndFillThePatience) {
  EXPECT_EQ(w::heldPause(0), 1ms);
  EXPECT_EQ(w::heldPause(1), 2ms);
  EXPECT_EQ(w::heldPause(7), 128ms);
  EXPECT_EQ(w::heldPause(50), 128ms);
  // "Several seconds": well past the half second a single file's replace
  // waits, short of the time a player gives up.
  EXPECT_GE(w::kHeldPatience, 3s);
  EXPECT_LE(w::kHeldPatience, 10s);
  std::chrono::milliseconds waited{0};
  int tries = 0;
  while (waited < w::kHeldPatience) waited += w::heldPause(tries++);
  EXPECT_GT(tries, 30);  // asked again and again, not once a second
}

TEST(WinHeld, TheMessageNamesTheFolderAndTheCause) {
  EXPECT_EQ(w::folderInUseMessage("C:\\FiveM\\FiveM.app\\data\\server-cache-priv"),
            "File di folder C:\\FiveM\\FiveM.app\\data\\server-cache-priv masih dipakai program lain (misalnya "
            "antivirus atau jendela Explorer). Tunggu sebentar atau tutup program itu, lalu coba lagi.");
}
