// Waiting out a holder of files, as plain logic on every platform: Wine has
// no virus scanner that holds fresh files.
#include "platform/winheld.h"

#include <gtest/gtest.h>

#include <chrono>

namespace w = ovk::platform::win;
using namespace std::chrono_literals;

TEST(WinHeld, OnlyAHoldersRefusalIsWaitedOut) {
  struct Case {
    unsigned long err;
    bool held;
    const char* what;
  } cases[] = {
      {5, true, "access denied: a folder with something open below it"},
      {32, true, "sharing violation"},
      {33, true, "lock violation"},
      {145, true, "folder not empty: its files' deletion waits for their holder"},
      {2, false, "file not found"},
      {3, false, "path not found"},
      {17, false, "not the same device"},
      {80, false, "file exists"},
      {183, false, "already exists"},
      {87, false, "invalid parameter"},
      {123, false, "invalid name"},
      {0, false, "success"},
  };
  for (const auto& c : cases) EXPECT_EQ(w::heldByAnother(c.err), c.held) << c.what;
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
