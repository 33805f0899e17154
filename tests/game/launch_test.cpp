/*
 * Follows a launch from the gate address to the process runner: address check, PowerShell quoting,
 * script text and its encoding, and the search for FiveM.exe. The fake runner records launches, so
 * program, argument, working folder and encoded script can be compared without starting anything.
 * The process check is tested beside it, because it decides whether FiveM counts as closed, and a
 * list that cannot be read must come out as an error. The text helpers for UTF-16 length, case and
 * trimming come last.
 */
#include "game/launch.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>

#include "common/text.h"
#include "game/service.h"
#include "game/text.h"
#include "game_test_util.h"
#ifdef _WIN32
#include "win_support.h"
#else
#include "fault_files.h"
#endif

namespace ovk::game {
namespace {

using gametest::TempDir;
using gametest::writeFile;

TEST(GateAddress, Pattern) {
  struct Case {
    std::string address;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"gate.orvanel-senmire.id:30120", true},
      {"host:65535", true},
      {"host:99999", true},  // five digits; the pattern does not judge the range
      {"host:123456", false},
      {"", false},
      {std::string(100, 'a'), true},
      {std::string(101, 'a'), false},
      {"cfx.re/join/" + std::string(24, 'a'), true},
      {"cfx.re/join/" + std::string(25, 'a'), false},
      {"host:30120/join/abc123", true},
      {"host/join/", false},
      {"host name", false},
      {"host;calc", false},
      {"host'x", false},
      {"host\"x", false},
      {"host:", false},
      {"host\n", false},
      {"host/other/abc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(gameValidGateAddress(c.address), c.valid) << c.address;
}

TEST(LaunchScript, QuotingDoublesEveryKindOfSingleQuote) {
  EXPECT_EQ(gamePowerShellQuote("plain"), "'plain'");
  EXPECT_EQ(gamePowerShellQuote("O'Neil"), "'O''Neil'");
  // PowerShell also accepts these four typographic quotes as single quotes, so each is doubled
  // with its own kind. Doubling only the ASCII one would let a path end the string early.
  EXPECT_EQ(gamePowerShellQuote("a\u2018b\u2019c\u201Ad\u201Be"),
            "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'");
  // Two quotes become four, and the enclosing pair makes six.
  EXPECT_EQ(gamePowerShellQuote("''"), "''''''");
  EXPECT_EQ(gamePowerShellQuote(""), "''");
  EXPECT_EQ(gamePowerShellQuote("\"$x`"), "'\"$x`'");  // nothing else is special inside single quotes
}

TEST(LaunchScript, ExactTextAndAddressCheck) {
  // The apostrophe in the path must be doubled twice, once in the program and once in the working
  // folder, which is the same path without its last part.
  auto s = gameLaunchScript("C:\\Users\\Dewi's PC\\AppData\\Local\\FiveM\\FiveM.exe", "gate.example.id:30120");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s,
            "$ErrorActionPreference = 'Stop'; $shellWindows = (New-Object -ComObject Shell.Application).Windows(); "
            "$desktopHandle = 0; $desktop = $shellWindows.FindWindowSW(0, 0, 8, [ref]$desktopHandle, 1); "
            "if (!$desktop) { throw 'Desktop Windows Explorer tidak tersedia.' }; "
            "$desktopShell = $desktop.Document.Application; "
            "$desktopShell.ShellExecute('C:\\Users\\Dewi''s PC\\AppData\\Local\\FiveM\\FiveM.exe', "
            "'fivem://connect/gate.example.id:30120', 'C:\\Users\\Dewi''s PC\\AppData\\Local\\FiveM', 'open', 1)");
  // This address would close the quoted string and add a command. The address check refuses it, so
  // no script text is returned.
  auto bad = gameLaunchScript("C:\\FiveM.exe", "x'; Remove-Item C:\\ -Recurse; '");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "Alamat gerbang tidak valid.");
}

// Decodes base64 and UTF-16LE independently of the encoder.
std::string decodeScript(const std::string& b64) {
  // Base64 decodes to three bytes for every four characters, so a buffer as long as the input is
  // large enough.
  std::string bytes(b64.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  if (n < 0) return "<bad base64>";
  // EVP_DecodeBlock counts the padding as decoded zero bytes, which have to be cut off. For "YQA="
  // it returns 3, the last character other than = is at index 2, so pad is 4 - 2 - 1 = 1 and two
  // bytes remain.
  std::size_t pad = b64.size() - b64.find_last_not_of('=') - 1;
  bytes.resize(static_cast<std::size_t>(n) - pad);
  std::u16string units;
  // The low byte comes first, and both bytes go through unsigned char so that values above 0x7F
  // are not sign-extended.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    // Joins a surrogate pair into one code point and steps over its second half. D83C DFAE gives
    // 0x10000 + (0x3C << 10) + 0x3AE = 0x1F3AE.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size())
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    appendUTF8(out, cp);
  }
  return out;
}

TEST(LaunchScript, EncodedScriptDecodesToTheExactText) {
  // One, two and three letters are 2, 4 and 6 bytes in UTF-16, which covers one, two and no
  // padding characters.
  EXPECT_EQ(gameEncodeScript("a"), "YQA=");
  EXPECT_EQ(gameEncodeScript("ab"), "YQBiAA==");
  EXPECT_EQ(gameEncodeScript("abc"), "YQBiAGMA");
  // The typographic apostrophe needs doubling in the script, and the emoji needs a surrogate pair
  // in the encoding, so the round trip exercises both.
  auto s = gameLaunchScript("C:\\Games\\Dewi\u2019s \U0001F3AE\\FiveM.exe", "host:30120/join/abc");
  ASSERT_TRUE(s);
  std::string enc = gameEncodeScript(*s);
  // Staying within this alphabet means the encoded script holds no space or quote that a command
  // line would treat specially.
  EXPECT_EQ(enc.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(enc.size() % 4, 0u);
  EXPECT_EQ(decodeScript(enc), *s);
}

TEST(ProcessCheck, PatternOverTheList) {
  struct Case {
    const char* list;
    bool running;
  };
  // The quoted name must begin with FiveM and end with .exe right before the closing quote, in any
  // letter case and with other text allowed between. That accepts the b2699 game process and
  // refuses MyFiveM.exe, FiveM.exe.bak, an unquoted name and a name broken by a line break.
  const std::vector<Case> cases = {
      {"\"FiveM.exe\",\"12\"\n", true},
      {"\"fivem.exe\",\"12\"\n", true},
      {"\"FiveM_b2699_GTAProcess.exe\",\"12\"\n", true},
      {"\"explorer.exe\",\"1\"\n\"FIVEM.EXE\",\"2\"\n", true},
      {"\"explorer.exe\",\"1\"\n", false},
      {"FiveM.exe,12\n", false},
      {"\"FiveM.exe.bak\",\"12\"\n", false},
      {"\"MyFiveM.exe\",\"12\"\n", false},
      {"\"FiveM\nx.exe\",\"12\"\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(gameProcessListShowsFiveM(c.list), c.running) << c.list;
}

TEST(ProcessCheck, FailureIsNeverClosed) {
  auto runner = std::make_shared<gametest::FakeRunner>();
  // The process check uses only the runner, so the other two dependencies can be null.
  GameService svc(nullptr, nullptr, runner);
  runner->failList("killed after 5000 ms");
  auto r = svc.IsFiveMRunning();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Pemeriksaan proses gagal: killed after 5000 ms");
  // RequireClosed passes the failure on with its own text in front, so the caller sees the reason
  // and never takes a failed check for a closed game.
  auto closed = svc.RequireClosed();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message,
            "Tidak dapat memastikan FiveM tertutup: Pemeriksaan proses gagal: killed after 5000 ms");

  // The same service now gets a different answer from its runner, which shows that an earlier
  // result is not reused.
  runner->setRunning(true);
  auto refused = svc.RequireClosed();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Tutup FiveM dulu, lalu coba lagi.");
  runner->setRunning(false);
  EXPECT_TRUE(svc.RequireClosed());
}

#ifndef _WIN32
// The process check over a /proc-like folder whose reading breaks off part
// way: the processes not listed could be FiveM, so the page gets the failed
// check, never "FiveM closed". (/proc is Linux's; Windows lists processes
// through tasklist.exe.)
TEST(ProcessCheck, AListThatBreaksOffIsAFailedCheck) {
  // Uses the real list reader on a chosen folder. The other operations return errors, so a test
  // that reached them by mistake would not start a program.
  class ProcFolderRunner final : public platform::ProcessRunner {
   public:
    explicit ProcFolderRunner(std::string root) : root_(std::move(root)) {}
    Result<std::string> processList() override { return platform::processListFrom(root_, platform::kProcessListLimit); }
    Result<platform::RunOutput> run(const std::vector<std::string>&, std::chrono::milliseconds) override {
      return Error("not here");
    }
    Status startDetached(const std::vector<std::string>&, std::string_view) override { return Error("not here"); }
    Status openProgram(const platform::ProgramLaunch&) override { return Error("not here"); }

   private:
    std::string root_;
  };
  test::UnreadableFolder broken;
  if (!broken.failsHere()) GTEST_SKIP() << "this kernel reads the folder of an ended process as empty";
  GameService svc(nullptr, nullptr, std::make_shared<ProcFolderRunner>(broken.path()));
  // Only the beginning of the message is fixed, because the system's own reason follows it.
  const std::string failed = "Pemeriksaan proses gagal: readdir " + broken.path() + ": ";

  auto info = svc.Call("fivem:info", {});
  ASSERT_FALSE(info) << info->dump();
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(info.error().message.rfind(failed, 0), 0u) << info.error().message;
  auto closed = svc.RequireClosed();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message.rfind("Tidak dapat memastikan FiveM tertutup: " + failed, 0), 0u)
      << closed.error().message;
}
#endif

TEST(Launch, CandidateOrderAndSafety) {
  TempDir dir;
  gametest::EnvOverride env({{"LOCALAPPDATA", dir / "local"}});
  const std::string app = dir / "games/FiveM/FiveM.app";
  const std::string beside = dir / "games/FiveM/FiveM.exe";
  const std::string inside = platform::joinPath(app, "FiveM.exe");
  const std::string local = dir / "local/FiveM/FiveM.exe";
  auto runner = std::make_shared<gametest::FakeRunner>();

  // The chosen folder, as the game service hands it on.
  writeFile(platform::joinPath(app, "CitizenFX.ini"), "");
  // Goes through gameInstallation, so each launch searches again and sees the files created since
  // the last one.
  auto launch = [&](const std::string& stored, const std::string& gate) {
    return gameLaunchFiveM(*runner, gameInstallation(stored), gate);
  };
  auto st = launch(app, "bad address!");
  ASSERT_FALSE(st);  // the search comes before the address check
  EXPECT_EQ(st.error().message, "FiveM.exe tidak ditemukan. Pilih folder FiveM yang benar di Pengaturan.");

  // The candidates appear from the least to the most preferred: the local folder, then inside
  // FiveM.app, then beside it. Each new file must take over from the one before, and a chosen
  // folder without a program falls back to the local one.
  writeFile(local, "");
  ASSERT_TRUE(launch("", "host:30120"));
  ASSERT_TRUE(launch(app, "host:30120"));
  writeFile(inside, "");
  ASSERT_TRUE(launch(app, "host:30120"));
  writeFile(beside, "");
  ASSERT_TRUE(launch(app, "host:30120"));
  // There were five calls, but the one that found no program never reached the runner.
  ASSERT_EQ(runner->launches.size(), 4u);
  EXPECT_EQ(runner->launches[0].program, local);
  EXPECT_EQ(runner->launches[1].program, local);
  EXPECT_EQ(runner->launches[2].program, inside);
  EXPECT_EQ(runner->launches[3].program, beside);
  EXPECT_EQ(runner->launches[3].args, std::vector<std::string>{"fivem://connect/host:30120"});
  EXPECT_EQ(runner->launches[3].workDir, dir / "games/FiveM");
  auto script = gameLaunchScript(beside, "host:30120");
  ASSERT_TRUE(script);
  // The script handed to the runner must be built from the same program and address as the direct
  // launch.
  EXPECT_EQ(runner->launches[3].desktopScript, gameEncodeScript(*script));

  auto bad = launch(app, "host:30120; rm -rf /");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "Alamat gerbang tidak valid.");

  // A candidate that is a link, or lies below one, is skipped.
  ASSERT_TRUE(platform::removeFile(beside));
#ifdef _WIN32
  // Under Wine only a link to a folder can be made (win_support.h): its
  // CreateSymbolicLinkW makes nothing, and it shows a Unix link to a file as
  // the file itself.
  ASSERT_NE(test::makeFolderLink(dir / "linked", dir / "games"), test::LinkKind::None);
  // Nothing lies beside FiveM.app now, so the search moves on to the program inside it.
  EXPECT_EQ(gameFindFiveMExe(app, dir / "local"), inside);
  EXPECT_EQ(gameFindFiveMExe(dir / "linked/FiveM/FiveM.app", dir / "local"), local);
  test::removeUnixLink(dir / "linked");
#else
  // The link leads to a program that would be accepted by its own path, so it can only be skipped
  // for being a link.
  std::filesystem::create_symlink(inside, beside);
  std::filesystem::create_directory_symlink(dir / "games", dir / "linked");
  EXPECT_EQ(gameFindFiveMExe(app, dir / "local"), inside);
  // Here the link is higher up in the path. The program inside is a regular file, yet the search
  // passes it over and takes the local one.
  EXPECT_EQ(gameFindFiveMExe(dir / "linked/FiveM/FiveM.app", dir / "local"), local);
#endif
  // This folder stands where the program beside x/FiveM.app would be, the place that is tried
  // first.
  ASSERT_TRUE(platform::makeDirs(dir / "x/FiveM.exe"));  // a folder is no program
  EXPECT_EQ(gameFindFiveMExe(dir / "x/FiveM.app", dir / "local"), local);
  EXPECT_EQ(gameFindFiveMExe("", dir / "local"), local);
  // Without a chosen folder or a local one the search returns an empty string.
  EXPECT_EQ(gameFindFiveMExe("", ""), "");
}

TEST(Launch, RunnerFailureMessage) {
  TempDir dir;
  writeFile(dir / "FiveM/FiveM.exe", "");
  gametest::FakeRunner refusing;
  refusing.openError = "exec wine: not found on PATH";
  // Filled in by hand to skip the search, so the runner's refusal is the only thing that can fail.
  FiveMInstallation fivem;
  fivem.program = dir / "FiveM/FiveM.exe";
  auto st = gameLaunchFiveM(refusing, fivem, "host:30120");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Gagal membuka FiveM melalui Windows:  (exec wine: not found on PATH)");
}

TEST(Text, Utf16AndCaseRules) {
  // The letters count one unit each and the emoji two, as a surrogate pair, which makes four.
  EXPECT_EQ(utf16Units("a\U0001F600é").size(), 4u);
  EXPECT_EQ(utf16Units("\xff\xfe").size(), 2u);  // invalid bytes count one each
  EXPECT_EQ(upperKey("f1_a"), "F1_A");
  // Dotless i and long s have ASCII capitals and are folded to them, while é keeps its form
  // because its capital is not ASCII.
  EXPECT_EQ(upperKey("\u0131\u017F"), "IS");
  EXPECT_EQ(upperKey("é"), "é");
  // The Kelvin sign lowers to a plain k, so a name written with it equals the ordinary spelling.
  EXPECT_EQ(lowerName("OVK_\u212Aey"), "ovk_key");
  EXPECT_EQ(trimSpace("  e wave\t\n"), "e wave");
  // Unicode spaces are trimmed at both ends as well, and the space between the words stays.
  EXPECT_EQ(trimSpace("\u00A0\u3000x y\u2003"), "x y");
  EXPECT_EQ(trimSpace(" \t "), "");
}

}  // namespace
}  // namespace ovk::game
