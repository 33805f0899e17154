/*
 * Checks the functions that read and rewrite single lines of fivem.cfg: the nickname, the global
 * key bindings and the bindings of resources. Most tests are tables: the file is written with a
 * "before" text, the function runs, and the whole file is compared with "after", so line endings
 * and untouched lines count as much as the changed one. The validity rules are tested apart from
 * the file work, since the writers lean on them to skip or refuse input. Missing files are tried
 * as well: reading treats them as empty, while changing reports not found.
 */
#include "game/binds.h"

#include <gtest/gtest.h>

#include "game_test_util.h"

namespace ovk::game {
namespace {

using gametest::readFile;
using gametest::TempDir;
using gametest::writeFile;

// Builds names of an exact number of characters, whatever each takes in bytes; with n at 0 the
// result is empty.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The length limit is 32 UTF-16 code units, not bytes or characters. Sixteen astral characters
// make 16 * 2 = 32 and pass, seventeen make 34 and fail, while 32 times "é" is 64 bytes but only
// 32 units. Quotes, backslashes, line breaks and NUL are refused at any length. The NUL case gives
// its length, 5, because the literal alone would end at "Ra", a valid name.
TEST(Nickname, Validity) {
  const std::string astral = "\U0001F600";  // two UTF-16 code units
  struct Case {
    std::string nick;
    bool valid;
  };
  const std::vector<Case> cases = {
      {repeat("a", 32), true},
      {repeat("a", 33), false},
      {repeat(astral, 16), true},
      {repeat(astral, 17), false},
      {repeat("é", 32), true},  // two UTF-8 bytes, one code unit
      {"", false},
      {"Raka", true},
      {"Ra\"ka", false},
      {"Ra\\ka", false},
      {"Ra\nka", false},
      {"Ra\rka", false},
      {std::string("Ra\0ka", 5), false},
      {"Raka Senmire", true},
  };
  for (const auto& c : cases) EXPECT_EQ(gameValidNickname(c.nick), c.valid) << c.nick;
}

// The first line with the exact prefix is replaced up to its end; without one, the new line is
// added last. A final line break stays final: "a\nb\n" gets the line before its closing break,
// "a\nb" gets a break and then the line with none after it. An empty file ends up with one
// complete line.
TEST(Nickname, SetInsertsOrReplaces) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::string line = "seta \"cl_nickname\" \"Raka\"";
  const std::vector<Case> cases = {
      {"replaced in place", "a\nseta \"cl_nickname\" \"old\"\nb\n", "a\n" + line + "\nb\n"},
      {"only the first of two", "seta \"cl_nickname\" \"x\"\nseta \"cl_nickname\" \"y\"\n",
       line + "\nseta \"cl_nickname\" \"y\"\n"},
      {"added before the final line break", "a\nb\n", "a\nb\n" + line + "\n"},
      {"added after a line break, none at the end", "a\nb", "a\nb\n" + line},
      {"empty file", "", line + "\n"},
      {"crlf kept", "a\r\nb\r\n", "a\r\nb\r\n" + line + "\r\n"},
      {"greedy old value", "seta \"cl_nickname\" \"a\" \"b\"", line},
      {"spacing variant is another line", "seta  \"cl_nickname\" \"x\"\n",
       "seta  \"cl_nickname\" \"x\"\n" + line + "\n"},
  };
  TempDir dir;
  std::string path = dir / "fivem.cfg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.before);
    ASSERT_TRUE(gameSetNickname(path, "Raka"));
    EXPECT_EQ(readFile(path), c.after);
  }
}

TEST(Nickname, GetAndErrors) {
  TempDir dir;
  std::string path = dir / "fivem.cfg";
  // A missing file is not an error for reading, but setting must report it and must not create the
  // file.
  auto missing = gameGetNickname(path);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, "");
  auto setMissing = gameSetNickname(path, "Raka");
  ASSERT_FALSE(setMissing);
  EXPECT_TRUE(setMissing.error().notFound());
  EXPECT_FALSE(gametest::exists(path));

  // The value runs to the last quote on the line, so the inner quote belongs to the name. The
  // second nickname line is there to show that the first one wins.
  writeFile(path, "x\nseta \"cl_nickname\" \"Ra \"ka\"\nseta \"cl_nickname\" \"second\"\n");
  auto got = gameGetNickname(path);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "Ra \"ka");
  auto bad = gameSetNickname(path, "a\"b");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "Nickname tidak valid.");
}

// The fields are resource, input, key, command and enabled, in that order. The input must match a
// known name in its exact case, the key is 1 to 24 upper-case letters, digits or underscores, and
// the command is 1 to 100 characters without quotes, line breaks or NUL. The two longest allowed
// values share one valid case, and each is then exceeded by one: 25 and 101.
TEST(Bind, Validity) {
  struct Case {
    GameBind b;
    bool valid;
  };
  const std::string cmd100(100, 'c');
  const std::vector<Case> cases = {
      {{"", "KEYBOARD", "F1", "e wave", false}, true},
      {{"", "PAD_DIGITALBUTTON", "LRIGHT_INDEX", "+attack", true}, true},
      {{"", "MOUSE_WHEEL", std::string(24, 'A'), cmd100, false}, true},
      {{"", "keyboard", "F1", "e", false}, false},
      {{"", "JOYSTICK", "F1", "e", false}, false},
      {{"", "KEYBOARD", "f1", "e", false}, false},
      {{"", "KEYBOARD", std::string(25, 'A'), "e", false}, false},
      {{"", "KEYBOARD", "", "e", false}, false},
      {{"", "KEYBOARD", "F-1", "e", false}, false},
      {{"", "KEYBOARD", "F1", "", false}, false},
      {{"", "KEYBOARD", "F1", cmd100 + "c", false}, false},
      {{"", "KEYBOARD", "F1", "say \"hi\"", false}, false},
      {{"", "KEYBOARD", "F1", "a\nb", false}, false},
      {{"", "KEYBOARD", "F1", std::string("a\0b", 3), false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(gameValidBind(c.b), c.valid) << c.b.Input << " " << c.b.Key;
}

TEST(Bind, JsonOmitsEmptyAndReadsLeniently) {
  GameBind global{"", "KEYBOARD", "F1", "e", false};
  // An empty resource and a false "enabled" are left out. The keys come out in alphabetical order
  // because the JSON library sorts them, so the exact text can be compared.
  EXPECT_EQ(nlohmann::json(global).dump(), R"({"command":"e","input":"KEYBOARD","key":"F1"})");
  GameBind res{"ovk_phone", "KEYBOARD", "M", "phone", true};
  EXPECT_EQ(nlohmann::json(res).dump(),
            R"({"command":"phone","enabled":true,"input":"KEYBOARD","key":"M","resource":"ovk_phone"})");
  // Null and absent fields keep their defaults and unknown fields are ignored. A value of the
  // wrong type is an error instead, as the two throws below require.
  auto back = nlohmann::json::parse(R"({"input":"KEYBOARD","key":"M","command":null,"other":1,"enabled":true})")
                  .get<GameBind>();
  EXPECT_EQ(back, (GameBind{"", "KEYBOARD", "M", "", true}));
  EXPECT_THROW((void)nlohmann::json::parse(R"({"key":5})").get<GameBind>(), nlohmann::json::exception);
  EXPECT_THROW((void)nlohmann::json::parse(R"({"enabled":"yes"})").get<GameBind>(), nlohmann::json::exception);
}

// Removal comes first and compares whole lines; the new lines then go after the first "unbindall",
// or to the top if there is none. In "moved, not duplicated" the old line above "unbindall" is
// dropped and the same text put below it; in the opposite order the fresh line would be removed
// again. Disabled bindings are removed but not written, and invalid ones take part in neither
// step.
TEST(Bind, ApplyGlobalBinds) {
  const GameBind wave{"", "KEYBOARD", "F1", "e wave", true};
  const GameBind hands{"", "KEYBOARD", "X", "handsup", true};
  const GameBind off{"", "KEYBOARD", "F2", "e sit", false};
  const GameBind invalid{"", "keyboard", "F3", "e dance", true};
  struct Case {
    const char* name;
    std::string before;
    std::vector<GameBind> remove, write;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"after unbindall on the fifth line",
       "a\nb\nc\nd\nunbindall\ne\n",
       {wave, hands},
       {wave, hands},
       "a\nb\nc\nd\nunbindall\nbind KEYBOARD F1 \"e wave\"\nbind KEYBOARD X \"handsup\"\ne\n"},
      {"after the first of two unbindall",
       "unbindall\nx\nunbindall\n",
       {},
       {wave},
       "unbindall\nbind KEYBOARD F1 \"e wave\"\nx\nunbindall\n"},
      {"at the top without unbindall", "x\ny", {}, {wave}, "bind KEYBOARD F1 \"e wave\"\nx\ny"},
      {"moved, not duplicated",
       "bind KEYBOARD F1 \"e wave\"\nunbindall\nz\n",
       {wave},
       {wave},
       "unbindall\nbind KEYBOARD F1 \"e wave\"\nz\n"},
      {"spacing and quoting variants stay",
       "unbindall\nbind KEYBOARD  F1 \"e wave\"\nbind KEYBOARD F1 e wave\n",
       {wave},
       {},
       "unbindall\nbind KEYBOARD  F1 \"e wave\"\nbind KEYBOARD F1 e wave\n"},
      {"disabled line taken out and not written",
       "unbindall\nbind KEYBOARD F2 \"e sit\"\n",
       {off},
       {off},
       "unbindall\n"},
      {"invalid bindings neither removed nor written",
       "bind keyboard F3 \"e dance\"\n",
       {invalid},
       {invalid},
       "bind keyboard F3 \"e dance\"\n"},
      {"equal bindings both written",
       "",
       {},
       {wave, wave},
       "bind KEYBOARD F1 \"e wave\"\nbind KEYBOARD F1 \"e wave\"\n"},
      {"crlf kept", "unbindall\r\nx\r\n", {}, {wave}, "unbindall\r\nbind KEYBOARD F1 \"e wave\"\r\nx\r\n"},
  };
  TempDir dir;
  std::string path = dir / "fivem.cfg";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.before);
    ASSERT_TRUE(gameApplyGlobalBinds(path, c.remove, c.write));
    EXPECT_EQ(readFile(path), c.after);
  }
  auto missing = gameApplyGlobalBinds(dir / "none.cfg", {}, {wave});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
}

// Case is ignored and a run of underscores counts as one, but the separator cannot be left out and
// nothing may follow the name.
TEST(Rbind, VisibleResources) {
  EXPECT_TRUE(gameVisibleResource("ovk_phone"));
  EXPECT_TRUE(gameVisibleResource("OVK_Phone"));
  EXPECT_TRUE(gameVisibleResource("ovk___phone"));
  EXPECT_FALSE(gameVisibleResource("ovkphone"));
  EXPECT_FALSE(gameVisibleResource("ovk_phone2"));
  EXPECT_FALSE(gameVisibleResource("other"));
  EXPECT_FALSE(gameVisibleResource(""));
}

TEST(Rbind, ListAndChange) {
  TempDir dir;
  std::string path = dir / "fivem.cfg";
  auto none = gameListRbinds(path);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // Five lines give three bindings: "other_res" is not a visible resource and the "ovk_hud" line
  // has two spaces, so it does not parse. The repeated phone line is listed twice, and resource
  // names keep their spelling from the file.
  const std::string file =
      "rbind ovk_phone KEYBOARD M \"phone\"\r\n"
      "rbind other_res KEYBOARD K \"x\"\r\n"
      "rbind OVK__Radio KEYBOARD F9 \"radio open\"\r\n"
      "rbind ovk_phone KEYBOARD M \"phone\"\r\n"
      "rbind ovk_hud  KEYBOARD H \"hud\"\r\n";
  writeFile(path, file);
  auto list = gameListRbinds(path);
  ASSERT_TRUE(list);
  const std::vector<GameBind> want = {{"ovk_phone", "KEYBOARD", "M", "phone", false},
                                      {"OVK__Radio", "KEYBOARD", "F9", "radio open", false},
                                      {"ovk_phone", "KEYBOARD", "M", "phone", false}};
  EXPECT_EQ(*list, want);

  // The listed binding itself is the search key, so its resource must go back in the spelling it
  // was listed with.
  ASSERT_TRUE(gameSetRbind(path, "F10", (*list)[1]));
  EXPECT_EQ(readFile(path),
            "rbind ovk_phone KEYBOARD M \"phone\"\r\n"
            "rbind other_res KEYBOARD K \"x\"\r\n"
            "rbind OVK__Radio KEYBOARD F10 \"radio open\"\r\n"
            "rbind ovk_phone KEYBOARD M \"phone\"\r\n"
            "rbind ovk_hud  KEYBOARD H \"hud\"\r\n");
  // Only the first equal line changes.
  ASSERT_TRUE(gameSetRbind(path, "N", want[0]));
  // The text after the line break tells the two equal lines apart: only the first one is followed
  // by "rbind other_res".
  EXPECT_NE(readFile(path).find("rbind ovk_phone KEYBOARD N \"phone\"\r\nrbind other_res"), std::string::npos);
  EXPECT_NE(readFile(path).find("rbind ovk_phone KEYBOARD M \"phone\""), std::string::npos);

  struct Bad {
    const char* name;
    std::string key;
    GameBind b;
    std::string message;
  };
  // The first four fail validation before the file is searched. The lower-case key shows it: its
  // binding still names F9, which is F10 in the file by now, yet the answer is about the key. Only
  // the last case is valid in form and fails because no line matches.
  const std::vector<Bad> bad = {
      {"lower-case new key", "f10", want[1], "Keybind atau nama tombol tidak valid."},
      {"resource outside the list",
       "K",
       {"other_res", "KEYBOARD", "K", "x", false},
       "Keybind atau nama tombol tidak valid."},
      {"input not a key name",
       "K",
       {"ovk_phone", "KEY BOARD", "M", "phone", false},
       "Keybind atau nama tombol tidak valid."},
      {"quote in command",
       "K",
       {"ovk_phone", "KEYBOARD", "M", "ph\"one", false},
       "Keybind atau nama tombol tidak valid."},
      {"line changed meanwhile",
       "K",
       {"ovk_phone", "KEYBOARD", "Q", "phone", false},
       "Keybind tidak ditemukan. Muat ulang daftarnya."},
  };
  // Taken after the two successful changes, so the comparison at the end covers just the refused
  // calls.
  std::string before = readFile(path);
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    auto st = gameSetRbind(path, b.key, b.b);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, b.message);
  }
  EXPECT_EQ(readFile(path), before);
  // Input is tested with the key pattern here, so a non-listed input name
  // with key characters is accepted.
  writeFile(path, "rbind ovk_hud PAD_AXIS H \"\"\n");
  // The empty command passes here too, although the check for global bindings refuses one.
  EXPECT_TRUE(gameSetRbind(path, "J", {"ovk_hud", "PAD_AXIS", "H", "", false}));
  EXPECT_EQ(readFile(path), "rbind ovk_hud PAD_AXIS J \"\"\n");
}

}  // namespace
}  // namespace ovk::game
