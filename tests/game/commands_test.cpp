/*
 * Runs the game commands by name, with JSON arguments, against a real settings store and real
 * files in a temp folder; only the dialogs and the process list and launches are faked. Commands
 * that change FiveM's files depend on whether it runs: nickname and global bindings are stored
 * first and written only while it is closed, while resource bindings and graphics are refused as
 * long as it runs. Tests therefore switch the fake runner and compare the answer, the store and
 * the file together. The last tests cover the local mod listing, which needs no service.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "fault_files.h"
#include "game/binds.h"
#include "game/mods.h"
#include "game/service.h"
#include "game_test_util.h"
#include "links.h"
#include "pathguard/safe_path.h"
#include "settings/store.h"

namespace ovk::game {
namespace {

using gametest::readFile;
using gametest::TempDir;
using gametest::writeFile;

// Members are built in the order written and destroyed in reverse. The folder comes first because
// the paths and environment need it, and the service last, so it goes before the shell it points
// to.
class GameCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = settings::NewStore(dir / "settings.json");
    ASSERT_TRUE(s) << s.error().message;
    store = *s;
    // Created here and not as a member initialiser because the store can fail to open. The
    // environment already points into the temp folder by then.
    svc = std::make_unique<GameService>(&shell, store, runner);
  }

  // Calls a command with JSON-encoded arguments.
  Result<nlohmann::json> call(std::string_view name, std::vector<std::string> args = {}) {
    // Each argument is JSON text of its own: a string needs its inner quotes, as in "\"Raka\"",
    // and a bare true is a boolean.
    return svc->Call(name, args);
  }
  // Success gives "<ok>", which is no error message, so a call that wrongly succeeds fails the
  // comparison with a readable value.
  std::string errorOf(std::string_view name, std::vector<std::string> args = {}) {
    auto r = call(name, std::move(args));
    return r ? std::string("<ok>") : r.error().message;
  }

  TempDir dir;
  gametest::EnvOverride env{{{"APPDATA", dir / "roaming"}, {"LOCALAPPDATA", dir / "local"}}};
  std::string cfg = dir / "roaming/CitizenFX/fivem.cfg";
  std::string gfx = dir / "roaming/CitizenFX/gta5_settings.xml";
  gametest::FakeShell shell;
  // Shared with the service, so a test can change the process state or make the listing fail
  // between two calls.
  std::shared_ptr<gametest::FakeRunner> runner = std::make_shared<gametest::FakeRunner>();
  std::shared_ptr<settings::Store> store;
  std::unique_ptr<GameService> svc;
};

TEST_F(GameCommands, ArgumentErrorsAndUnknownNames) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  // Three stages are told apart: too few arguments, JSON of the wrong type, and values that decode
  // but are not allowed. A null nickname decodes as an empty string, so it reaches the third
  // stage. Command names are matched with their case, which makes "gta:Read" unknown.
  const std::vector<Case> cases = {
      {"fivem:setNickname", {}, "Argumen tidak lengkap."},
      {"fivem:setNickname", {"\"Raka\""}, "Argumen tidak lengkap."},
      {"fivem:setNickname", {"5", "true"}, "Format argumen tidak valid."},
      {"fivem:setNickname", {"\"Raka\"", "\"yes\""}, "Format argumen tidak valid."},
      {"fivem:saveBinds", {"{}"}, "Format argumen tidak valid."},
      {"fivem:saveBinds", {"[{\"key\":1}]"}, "Format argumen tidak valid."},
      {"fivem:setRbind", {"[]", "\"K\""}, "Format argumen tidak valid."},
      {"gta:save", {"[]"}, "Format argumen tidak valid."},
      {"gta:save", {"{\"A\":1}"}, "Format argumen tidak valid."},
      {"gta:save", {}, "Argumen tidak lengkap."},
      {"fivem:setNickname", {"null", "true"}, "Nickname 1-32 karakter, tanpa tanda kutip atau baris baru."},
      {"gta:write", {}, "Operasi game tidak dikenal."},
      {"fivem:", {}, "Operasi game tidak dikenal."},
      {"gta:Read", {}, "Operasi game tidak dikenal."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.name, c.args), c.message) << c.name;
}

TEST_F(GameCommands, InfoAndPick) {
  auto info = call("fivem:info");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["path"], nullptr);
  EXPECT_EQ((*info)["running"], false);
#ifdef _WIN32
  EXPECT_EQ((*info)["wine"], nullptr);  // FiveM runs natively
#else
  EXPECT_TRUE((*info)["wine"].is_object()) << info->dump();  // which Wine: the Wine tests say
#endif
  runner->failList("boom");
  EXPECT_EQ(errorOf("fivem:info"), "Pemeriksaan proses gagal: boom");
  runner->setRunning(true);

  // Cancelled with no valid folder, then with the default one valid.
  auto none = call("fivem:pick");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is_null());
  EXPECT_EQ(shell.dialogTitles.back(), "Pilih folder FiveM.app");
  // This file is what makes the folder count as a FiveM.app; its content does not matter.
  writeFile(dir / "local/FiveM/FiveM.app/CitizenFX.ini", "");
  auto def = call("fivem:pick");
  ASSERT_TRUE(def);
  EXPECT_EQ(*def, dir / "local/FiveM/FiveM.app");

  // An unsafe choice is refused and leaves the setting alone.
  writeFile(dir / "real/CitizenFX.ini", "");
  // The folder is real and just its CitizenFX.ini is a link, so the refusal is about that file and
  // not about the chosen path.
  ASSERT_TRUE(platform::makeDirs(dir / "unsafe"));
  const test::LinkKind kind = test::makeLinkInPlaceOfFile(dir / "unsafe/CitizenFX.ini", dir / "real/CitizenFX.ini");
  ASSERT_NE(kind, test::LinkKind::None);
  shell.folderAnswers.push_back(dir / "unsafe");
  EXPECT_EQ(errorOf("fivem:pick"),
            "Folder itu bukan FiveM.app yang aman (CitizenFX.ini tidak ditemukan atau menggunakan tautan).");
  EXPECT_FALSE(store->GetRaw("fivemPath"));
  EXPECT_TRUE(test::removeLinkInPlaceOfFile(dir / "unsafe/CitizenFX.ini", kind));

  writeFile(dir / "games/FiveM.app/CitizenFX.ini", "");
  shell.folderAnswers.push_back(dir / "games/FiveM.app");
  auto chosen = call("fivem:pick");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, dir / "games/FiveM.app");
  // The default folder is still valid here, so this also shows that the stored choice goes before
  // it.
  auto info2 = call("fivem:info");
  ASSERT_TRUE(info2);
  EXPECT_EQ((*info2)["path"], dir / "games/FiveM.app");
  EXPECT_EQ((*info2)["running"], true);

  shell.folderAnswers.push_back(Error("dialog failed"));
  EXPECT_EQ(errorOf("fivem:pick"), "dialog failed");
}

TEST_F(GameCommands, NicknameStoredAndWrittenOnlyWhileClosed) {
  writeFile(cfg, "unbindall\n");
  runner->setRunning(true);
  auto r = call("fivem:setNickname", {"\"Raka\"", "true"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->dump(), R"({"applied":false})");
  EXPECT_EQ(readFile(cfg), "unbindall\n");
  EXPECT_TRUE(gametest::namesStartingWith(dir / "roaming/CitizenFX", "fivem.cfg.ovk-backup-").empty());

  // The name stored while FiveM ran is not written later by itself; this call writes its own. The
  // false flag does not hold that write back, it matters for connecting to a gate.
  runner->setRunning(false);
  r = call("fivem:setNickname", {"\"Dewi\"", "false"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dump(), R"({"applied":true})");
  EXPECT_EQ(readFile(cfg), "unbindall\nseta \"cl_nickname\" \"Dewi\"\n");

  auto view = call("fivem:settings");
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["nickname"], "Dewi");
  EXPECT_EQ((*view)["alwaysNickname"], false);
  EXPECT_EQ((*view)["inputs"].dump(), R"(["KEYBOARD","MOUSE_BUTTON","MOUSE_WHEEL","PAD_DIGITALBUTTON"])");

  // Stored settings stay when the file write fails afterwards.
  ASSERT_TRUE(platform::removeFile(cfg));
  auto failed = call("fivem:setNickname", {"\"Sari\"", "true"});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().notFound());
  std::string stored;
  ASSERT_TRUE(store->Get(ovk::settings::kNickname, stored));
  EXPECT_EQ(stored, "Sari");
}

// With nothing stored, the view takes the nickname from fivem.cfg, and an absent file gives an
// empty one without an error.
TEST_F(GameCommands, SettingsFallsBackToTheFileNickname) {
  auto empty = call("fivem:settings");
  ASSERT_TRUE(empty);
  EXPECT_EQ(
      empty->dump(),
      R"({"alwaysNickname":false,"globalBinds":[],"inputs":["KEYBOARD","MOUSE_BUTTON","MOUSE_WHEEL","PAD_DIGITALBUTTON"],"nickname":""})");
  writeFile(cfg, "seta \"cl_nickname\" \"FromFile\"\n");
  auto view = call("fivem:settings");
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["nickname"], "FromFile");
}

TEST_F(GameCommands, SaveBindsNormalisesLimitsAndApplies) {
  writeFile(cfg, "a\nunbindall\nbind KEYBOARD F2 \"e sit\"\n");
  auto bind = [](std::string key, std::string cmd, bool enabled) {
    return nlohmann::json(GameBind{"", "KEYBOARD", std::move(key), std::move(cmd), enabled});
  };
  // Stands for an earlier save. Its line is in the file too, because saving takes out the lines of
  // the stored list before it writes the new ones.
  ASSERT_TRUE(store->SetJSON("globalBinds", nlohmann::json::array({bind("F2", "e sit", true)})));

  // One invalid binding refuses the whole list; a disabled one must be valid too.
  auto bad = nlohmann::json::array({bind("F1", "e wave", true), bind("F3", "", false)});
  EXPECT_EQ(errorOf("fivem:saveBinds", {bad.dump()}), "Keybind tidak valid.");
  EXPECT_EQ(*store->GetRaw("globalBinds"), nlohmann::json::array({bind("F2", "e sit", true)}).dump());

  nlohmann::json many = nlohmann::json::array();
  // One more than the limit of 100. With one taken off, the same list is accepted and leaves 100
  // equal lines in fivem.cfg.
  for (int i = 0; i < 101; ++i) many.push_back(bind("F1", "e wave", true));
  EXPECT_EQ(errorOf("fivem:saveBinds", {many.dump()}), "Daftar keybind terlalu banyak.");
  many.erase(many.begin());
  EXPECT_TRUE(call("fivem:saveBinds", {many.dump()}));

  // Keys are put in upper case and commands trimmed before validation, so "f1" and "  e wave \t"
  // are accepted and stored as "F1" and "e wave".
  auto list = nlohmann::json::array({bind("f1", "  e wave \t", true), bind("x", "handsup", false)});
  auto r = call("fivem:saveBinds", {list.dump()});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->dump(), R"({"applied":true})");
  EXPECT_EQ(*store->GetRaw("globalBinds"),
            nlohmann::json::array({bind("F1", "e wave", true), bind("X", "handsup", false)}).dump());
  // The 100 equal lines of the previous save are all gone, since they were the stored list, and
  // one new line is written. The disabled X binding is stored but has no line.
  EXPECT_EQ(readFile(cfg), "a\nunbindall\nbind KEYBOARD F1 \"e wave\"\n");

  // Null stores an empty list and takes the stored lines out.
  r = call("fivem:saveBinds", {"null"});
  ASSERT_TRUE(r);
  EXPECT_EQ(*store->GetRaw("globalBinds"), "[]");
  EXPECT_EQ(readFile(cfg), "a\nunbindall\n");

  runner->setRunning(true);
  r = call("fivem:saveBinds", {list.dump()});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dump(), R"({"applied":false})");
  EXPECT_EQ(readFile(cfg), "a\nunbindall\n");
}

TEST_F(GameCommands, RbindsAndSetRbind) {
  auto empty = call("fivem:rbinds");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->dump(), "[]");
  writeFile(cfg, "rbind ovk_phone KEYBOARD M \"phone\"\n");
  auto list = call("fivem:rbinds");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->dump(), R"([{"command":"phone","input":"KEYBOARD","key":"M","resource":"ovk_phone"}])");

  runner->setRunning(true);
  // The key is invalid as well, so this fixes the order: whether FiveM runs is asked before the
  // arguments are judged.
  EXPECT_EQ(errorOf("fivem:setRbind", {(*list)[0].dump(), "\"not a key!\""}), "Tutup FiveM dulu, lalu coba lagi.");
  runner->setRunning(false);
  // The command raises "n" to "N" itself; the function below it accepts upper case only.
  auto r = call("fivem:setRbind", {(*list)[0].dump(), "\"n\""});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(readFile(cfg), "rbind ovk_phone KEYBOARD N \"phone\"\n");
  // The listed binding still says M while the file now has N, so an outdated list is answered with
  // the request to reload it.
  EXPECT_EQ(errorOf("fivem:setRbind", {(*list)[0].dump(), "\"K\""}), "Keybind tidak ditemukan. Muat ulang daftarnya.");
}

TEST_F(GameCommands, GraphicsLimitsAndClosedCheck) {
  writeFile(gfx, "<graphics>\n  <A value=\"1\" />\n</graphics>\n");
  auto read = call("gta:read");
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["values"][0]["key"], "A");

  nlohmann::json changes = nlohmann::json::object();
  // S0 to S200 make 201 entries, one over the limit. Dropping S0 and S1 and adding A leaves 200,
  // which is accepted.
  for (int i = 0; i < 201; ++i) changes["S" + std::to_string(i)] = "1";
  EXPECT_EQ(errorOf("gta:save", {changes.dump()}), "Terlalu banyak perubahan grafis.");
  changes.erase("S0");
  changes["A"] = "5";
  changes.erase("S1");
  EXPECT_TRUE(call("gta:save", {changes.dump()}));
  // The 199 names that the file does not have are passed over without an error and are not added.
  EXPECT_EQ(readFile(gfx), "<graphics>\n  <A value=\"5\" />\n</graphics>\n");

  runner->setRunning(true);
  EXPECT_EQ(errorOf("gta:save", {"{\"A\":\"6\"}"}), "Tutup FiveM dulu, lalu coba lagi.");
  // If the process list cannot be read, the save is refused as if FiveM were running, and the
  // message carries the cause.
  runner->failList("list failed");
  EXPECT_EQ(errorOf("gta:save", {"{\"A\":\"6\"}"}),
            "Tidak dapat memastikan FiveM tertutup: Pemeriksaan proses gagal: list failed");
  EXPECT_EQ(readFile(gfx), "<graphics>\n  <A value=\"5\" />\n</graphics>\n");
}

// The connect looks once whether FiveM runs; the stored settings go into
// fivem.cfg only when it does not, and the answer says whether they did.
TEST_F(GameCommands, ConnectToGateWritesWhatItSays) {
  // Both files are needed for the launches further down: the first marks the installation, the
  // second is the program beside it.
  writeFile(dir / "local/FiveM/FiveM.app/CitizenFX.ini", "");
  writeFile(dir / "local/FiveM/FiveM.exe", "");
  ASSERT_TRUE(store->Set(ovk::settings::kNickname, "Raka"));
  ASSERT_TRUE(store->Set(ovk::settings::kAlwaysNickname, true));
  ASSERT_TRUE(store->SetJSON("globalBinds", nlohmann::json::array({GameBind{"", "KEYBOARD", "F1", "e wave", true},
                                                                   GameBind{"", "KEYBOARD", "F2", "e sit", false}})));
  // No fivem.cfg yet: the connect stops with the not-found error, unlaunched.
  auto missing = svc->ConnectToGate("host:30120");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
  EXPECT_TRUE(runner->launches.empty());

  // Both stored bindings have lines above "unbindall", so a write would be seen to move one and
  // drop the other.
  writeFile(cfg, "bind KEYBOARD F1 \"e wave\"\nbind KEYBOARD F2 \"e sit\"\nunbindall\n");
  runner->setRunning(true);
  auto applied = svc->ConnectToGate("host:30120");
  ASSERT_TRUE(applied) << applied.error().message;
  // False means only that the settings were not written; the launch still takes place, as the
  // count shows.
  EXPECT_FALSE(*applied);
  EXPECT_EQ(readFile(cfg), "bind KEYBOARD F1 \"e wave\"\nbind KEYBOARD F2 \"e sit\"\nunbindall\n");
  EXPECT_EQ(runner->launches.size(), 1u);
  runner->setRunning(false);
  applied = svc->ConnectToGate("host:30120");
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_TRUE(*applied);
  // Both old lines are taken out, the disabled F2 one included. F1 comes back below "unbindall"
  // and the nickname is added at the end.
  EXPECT_EQ(readFile(cfg), "unbindall\nbind KEYBOARD F1 \"e wave\"\nseta \"cl_nickname\" \"Raka\"\n");
  EXPECT_EQ(runner->launches.size(), 2u);

  // Without the always flag, or with an invalid stored name, the nickname is skipped.
  ASSERT_TRUE(store->Set(ovk::settings::kNickname, "bad\"name"));
  ASSERT_TRUE(svc->ConnectToGate("host:30120"));
  EXPECT_EQ(readFile(cfg), "unbindall\nbind KEYBOARD F1 \"e wave\"\nseta \"cl_nickname\" \"Raka\"\n");
  runner->failList("x");
  EXPECT_EQ(svc->ConnectToGate("host:30120").error().message, "Pemeriksaan proses gagal: x");
  // The third launch belongs to the connect with the invalid name. The failed process check
  // stopped the last one before launching.
  EXPECT_EQ(runner->launches.size(), 3u);
}

// Changing commands wait for each other; reads do not need the lock.
TEST_F(GameCommands, ConcurrentRewritesNeverInterleave) {
  writeFile(cfg, "unbindall\n");
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::string nick = "\"P" + std::to_string(t) + "_" + std::to_string(i) + "\"";
        EXPECT_TRUE(call("fivem:setNickname", {nick, "false"}));
        EXPECT_TRUE(call("fivem:rbinds"));
      }
    });
  }
  for (auto& w : workers) w.join();
  auto text = readFile(cfg);
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test. Which thread wrote last is open, hence only the common "P" is fixed.
  EXPECT_EQ(text.rfind("unbindall\nseta \"cl_nickname\" \"P", 0), 0u) << text;
  // One break for each of the two lines: a nickname added twice or a half-written file would
  // change the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  // One backup for each of the 4 * 10 writes, so backup names must stay distinct even when writes
  // follow each other closely.
  EXPECT_EQ(gametest::namesStartingWith(dir / "roaming/CitizenFX", "fivem.cfg.ovk-backup-").size(), 40u);
}

// FiveM's files replaced by a pipe, a folder or a link: every command that
// reads them answers at once with a message, and the game lock is free for
// the next one (a pipe used to hold the lock for good).
TEST_F(GameCommands, PipesFoldersAndLinksInPlaceOfFiveMFiles) {
  const std::string bind = R"({"command":"phone","input":"KEYBOARD","key":"M","resource":"ovk_phone"})";
  // The file is the one the command reads, and so the one whose place is taken.
  struct Command {
    std::string file;
    std::string name;
    std::vector<std::string> args;
  };
  const std::vector<Command> commands = {
      {cfg, "fivem:rbinds", {}},
      {cfg, "fivem:setRbind", {bind, "\"N\""}},
      {cfg, "fivem:setNickname", {"\"Nama\"", "false"}},
      {gfx, "gta:read", {}},
      {gfx, "gta:save", {"{\"A\":\"6\"}"}},
  };
  // Each kind brings its own way to take the place of a file and to clear it again. These
  // functions return nothing because ASSERT macros work only in void functions.
  struct Kind {
    const char* name;
    std::function<void(const std::string&)> make, undo;
    std::string message;
  };
  // Windows has no pipe at a file's path; under Wine the link leads to the
  // folder holding the real file (links.h).
  const std::string real = dir / "real/fivem.cfg";
  const test::LinkKind linkKind = test::linkInPlaceOfFileKind();
  const auto removeAll = [](const std::string& p) { ASSERT_TRUE(platform::removeAll(p)); };
  std::vector<Kind> kinds = {
      {"folder", [](const std::string& p) { ASSERT_TRUE(platform::makeDirs(p)); }, removeAll,
       "Pengaturan bukan file biasa."},
      {"link", [&](const std::string& p) { ASSERT_EQ(test::makeLinkInPlaceOfFile(p, real), linkKind); },
       [&](const std::string& p) { ASSERT_TRUE(test::removeLinkInPlaceOfFile(p, linkKind)); },
       test::linkMessage(linkKind, pathguard::kMsgSymlink, pathguard::kMsgReparse)},
  };
#ifndef _WIN32
  kinds.push_back({"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, removeAll,
                   "Pengaturan bukan file biasa."});
#endif
  writeFile(real, "rbind ovk_phone KEYBOARD M \"phone\"\n");
  // The parent folder must exist before a link or pipe can be made in it.
  ASSERT_TRUE(platform::makeDirs(dir / "roaming/CitizenFX"));
  for (const auto& kind : kinds) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(kind.name) + " " + c.name);
      // Nothing is there on the first round, and that has to count as removed.
      ASSERT_TRUE(platform::removeAll(c.file));
      kind.make(c.file);
      // Opening a pipe with no writer can block for good, so the call runs under a time limit and
      // a hang becomes a failed test.
      EXPECT_EQ(test::answeredWithin(10, c.file, [&] { return errorOf(c.name, c.args); }), kind.message);
      kind.undo(c.file);
    }
  }
  // The links lead to this file, so a change made through one of them would show here.
  EXPECT_EQ(readFile(real), "rbind ovk_phone KEYBOARD M \"phone\"\n");
}

TEST(LocalMods, ListsLoadersWithTheirOwnCase) {
  TempDir dir;
  EXPECT_EQ(inspectLocalMods("").error().message, "Pilih folder FiveM terlebih dahulu");
  const std::string app = dir / "FiveM.app";
  writeFile(app + "/DINPUT8.DLL", "");
  // A name that is nothing but the extension counts as a loader too. The folder with that
  // extension below does not, nor does a file deeper than "plugins".
  writeFile(app + "/.asi", "");
  writeFile(app + "/readme.txt", "");
  ASSERT_TRUE(platform::makeDirs(app + "/folder.asi"));
  writeFile(app + "/plugins/ScriptHookV.dll", "");
  writeFile(app + "/plugins/trainer.ASI", "");
  writeFile(app + "/plugins/deep/inner.asi", "");
  auto r = inspectLocalMods(app);
  ASSERT_TRUE(r) << r.error().message;
  // Files of the main folder come before those in "plugins". The doubled backslash is JSON
  // escaping: the value holds a single one, on Linux as well.
  EXPECT_EQ((*r)["items"].dump(), R"([".asi","DINPUT8.DLL","plugins\\ScriptHookV.dll","plugins\\trainer.ASI"])");
  EXPECT_EQ((*r)["note"],
            "Pemeriksaan lokal hanya melihat .asi, dinput8.dll, dan ScriptHookV.dll di folder FiveM/plugins. Temuan "
            "bukan bukti cheat; tidak ada file dihapus, diunggah, atau diblokir.");

  const std::string bare = dir / "bare";
  ASSERT_TRUE(platform::makeDirs(bare));
  // A folder without "plugins" is a normal result with no items, and the note is still there.
  auto none = inspectLocalMods(bare);
  ASSERT_TRUE(none);
  EXPECT_EQ((*none)["items"].dump(), "[]");
  EXPECT_TRUE(none->contains("note"));

  const std::string full = dir / "full";
  // Names padded to three digits sort like their numbers, so the cap of 100 keeps exactly m000 to
  // m099. The 151st file, in "plugins", is cut off as well.
  for (int i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/m%03d.asi", i);
    writeFile(full + name, "");
  }
  writeFile(full + "/plugins/a.asi", "");
  auto capped = inspectLocalMods(full);
  ASSERT_TRUE(capped);
  ASSERT_EQ((*capped)["items"].size(), 100u);
  EXPECT_EQ((*capped)["items"][0], "m000.asi");
  EXPECT_EQ((*capped)["items"][99], "m099.asi");

  const test::LinkKind kind = test::makeFolderLink(dir / "link", app);
  ASSERT_NE(kind, test::LinkKind::None);
  const std::string refusal = test::linkMessage(kind, pathguard::kMsgSymlink, pathguard::kMsgReparse);
  EXPECT_EQ(inspectLocalMods(dir / "link").error().message, refusal);
  // A link is refused both as the chosen folder and as the "plugins" folder inside a real one. The
  // same folder gave an empty list before this link was added.
  ASSERT_EQ(test::makeFolderLink(bare + "/plugins", app + "/plugins"), kind);
  EXPECT_EQ(inspectLocalMods(bare).error().message, refusal);
  EXPECT_TRUE(test::removeFolderLink(dir / "link", kind));
  EXPECT_TRUE(test::removeFolderLink(bare + "/plugins", kind));
  EXPECT_EQ(inspectLocalMods("relative/FiveM.app").error().message, "Lokasi file harus lokal dan absolut.");
}

// Only a missing "plugins" is passed over; one that is there but is no folder
// is reported, not silently skipped.
TEST(LocalMods, PluginsThatIsAFileIsAFailure) {
  TempDir dir;
  const std::string app = dir / "FiveM.app";
  writeFile(app + "/dinput8.dll", "");
  auto missing = inspectLocalMods(app);
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ((*missing)["items"].dump(), R"(["dinput8.dll"])");

  // The loader in the main folder is still present, but it is not returned as a partial result:
  // the whole call fails and names "plugins".
  writeFile(app + "/plugins", "");
  auto file = inspectLocalMods(app);
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().message.find("plugins"), std::string::npos) << file.error().message;
}

}  // namespace
}  // namespace ovk::game
