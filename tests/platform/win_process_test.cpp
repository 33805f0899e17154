// The Windows process runner with real programs: captured output, arguments
// through the Windows quoting, the job object's time limit, Explorer, and the
// process check and launch through stand-ins for tasklist.exe and Windows
// PowerShell installed where the launcher looks for them.
#include <gtest/gtest.h>

#include <chrono>

#include "game/launch.h"
#include "platform/file_manager.h"
#include "platform/process.h"
#include "temp_dir.h"
#include "win_support.h"

namespace p = ovk::platform;
using namespace std::chrono_literals;
using ovk::test::ScopedEnv;
using ovk::test::TempDir;

namespace {

const std::string kChild = ovk::test::besideThisProgram("win_child.exe");
// The stand-ins for the two programs Wine ships as stubs.
const std::string kTasklist = ovk::test::besideThisProgram("tasklist.exe");
const std::string kPowerShell = ovk::test::besideThisProgram("powershell.exe");

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

bool processEnded(DWORD pid, DWORD waitMs) {
  p::win::UniqueHandle h(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!h) return true;
  return ::WaitForSingleObject(h.get(), waitMs) == WAIT_OBJECT_0;
}

}  // namespace

TEST(WindowsProcess, CapturesOutputAndStatus) {
  auto runner = p::systemProcessRunner();
  auto out = runner->run({kChild, "echo", "halo dunia"}, 30s);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(out->exitStatus, 0);
  EXPECT_FALSE(out->timedOut);
  EXPECT_NE(out->output.find("halo dunia\n"), std::string::npos) << out->output;
  EXPECT_NE(out->output.find("stderr\n"), std::string::npos) << out->output;

  auto failed = runner->run({kChild, "exit", "3"}, 30s);
  ASSERT_TRUE(failed.ok()) << failed.error().message;
  EXPECT_EQ(p::runFailure(*failed, 30s), "exit status 3");

  auto missing = runner->run({"tidak-ada-program-ini.exe"}, 30s);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().notFound()) << missing.error().message;
}

// Whatever an argument holds reaches the program as that one argument.
TEST(WindowsProcess, ArgumentsReachTheProgramUnchanged) {
  const std::vector<std::string> args = {
      "biasa",
      "dengan spasi",
      "",
      "kutip \"ganda\" di dalam",
      "C:\\Folder Saya\\",
      "C:\\a\\\\\"b",
      "Game's \xE2\x80\x98Orvanel\xE2\x80\x99 \xE2\x80\x9A\xE2\x80\x9B",
      "\xF0\x9F\x8E\xAE Indonesia \xC3\xA9",
      "fivem://connect/play.orvanel.id:30120",
  };
  std::vector<std::string> argv{kChild, "args"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = p::systemProcessRunner()->run(argv, 30s);
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(lines(out->output), args);
}

// The limit ends the program and whatever it started: a grandchild that
// holds the output open does not keep the run going, and does not live on.
TEST(WindowsProcess, TimeLimitEndsTheWholeJob) {
  auto runner = p::systemProcessRunner();
  const auto start = std::chrono::steady_clock::now();
  auto out = runner->run({kChild, "spawn-sleep", "60000"}, 1500ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_TRUE(out->timedOut);
  EXPECT_EQ(p::runFailure(*out, 1500ms), "killed after 1500 ms");
  EXPECT_LT(took, 15s);
  auto pid = lines(out->output);
  ASSERT_FALSE(pid.empty()) << out->output;
  EXPECT_TRUE(processEnded(static_cast<DWORD>(std::stoul(pid[0])), 5000)) << "grandchild " << pid[0] << " lives on";

  auto slow = runner->run({kChild, "sleep", "60000"}, 500ms);
  ASSERT_TRUE(slow.ok()) << slow.error().message;
  EXPECT_TRUE(slow->timedOut);
}

// Explorer is started from SystemRoot with the path, or "/select," and the
// path, and not waited for.
TEST(WindowsProcess, ExplorerShowsTheFolderOrTheFileSelected) {
  TempDir tmp;
  const std::string root = tmp / "Windows";
  ovk::test::installProgram(kChild, p::joinPath(root, "explorer.exe"));
  ScopedEnv systemRoot("SystemRoot", root);
  const std::string record = tmp / "explorer.txt";
  ScopedEnv recordTo("OVK_CHILD_RECORD", record);
  auto runner = p::systemProcessRunner();

  const std::string dump = tmp /
                           "crashes/Game's \xE2\x80\x98"
                           "dump\xE2\x80\x99 1.dmp";
  ASSERT_TRUE(p::showInFileManager(*runner, dump, true).ok());
  auto shown = ovk::test::waitForFile(record, 20s);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(lines(*shown), (std::vector<std::string>{"/select,", dump}));

  ASSERT_TRUE(p::removeFile(record).ok());
  ASSERT_TRUE(p::showInFileManager(*runner, tmp / "crashes/", false).ok());
  shown = ovk::test::waitForFile(record, 20s);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(lines(*shown), std::vector<std::string>{tmp / "crashes"});
}

// Only a program whose output is captured starts hidden; a detached start
// (Explorer for "Tampilkan") shows its window.
TEST(WindowsProcess, OnlyCapturedProgramsStartHidden) {
  TempDir tmp;
  auto runner = p::systemProcessRunner();
  auto captured = runner->run({kChild, "window", tmp / "captured.txt"}, 30s);
  ASSERT_TRUE(captured.ok()) << captured.error().message;
  EXPECT_EQ(lines(captured->output), std::vector<std::string>{"hidden"});

  const std::string detached = tmp / "detached.txt";
  ASSERT_TRUE(runner->startDetached({kChild, "window", detached}, "").ok());
  auto shown = ovk::test::waitForFile(detached, 20s);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(lines(*shown), std::vector<std::string>{"shown"});
}

TEST(WindowsProcess, ProcessCheckNeedsSystemRoot) {
  ScopedEnv systemRoot("SystemRoot", std::nullopt);
  auto list = p::systemProcessRunner()->processList();
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().message, "SystemRoot tidak tersedia.");
  ovk::platform::ProgramLaunch launch;
  launch.desktopScript = "AA==";
  EXPECT_EQ(p::systemProcessRunner()->openProgram(launch).error().message, "SystemRoot tidak tersedia.");
}

// tasklist.exe from SystemRoot, with "/FO CSV /NH", lists a FiveM.exe that
// runs, and the process pattern finds it.
TEST(WindowsProcess, ProcessCheckSeesFiveMThroughTasklist) {
  TempDir tmp;
  const std::string root = tmp / "Windows";
  ovk::test::installProgram(kTasklist, p::joinPath(root, "System32", "tasklist.exe"));
  ScopedEnv systemRoot("SystemRoot", root);
  auto runner = p::systemProcessRunner();

  auto before = runner->processList();
  ASSERT_TRUE(before.ok()) << before.error().message;
  EXPECT_FALSE(ovk::game::gameProcessListShowsFiveM(*before)) << *before;

  const std::string fivem = tmp / "FiveM/FiveM.exe";
  ovk::test::installProgram(kChild, fivem);
  ovk::test::StartedProgram game(fivem, "sleep 60000");
  ASSERT_TRUE(game.ok());
  auto running = ovk::game::gameIsFiveMRunning(*runner);
  ASSERT_TRUE(running.ok()) << running.error().message;
  EXPECT_TRUE(*running);
  auto list = runner->processList();
  ASSERT_TRUE(list.ok());
  EXPECT_NE(list->find("\"FiveM.exe\""), std::string::npos) << *list;

  game.stop();
  running = ovk::game::gameIsFiveMRunning(*runner);
  ASSERT_TRUE(running.ok()) << running.error().message;
  EXPECT_FALSE(*running);
}

// Windows PowerShell from SystemRoot gets "-NoProfile -NonInteractive
// -EncodedCommand" and the encoded script, which decodes to the very script
// built for the program path, apostrophes and typographic quotes included.
TEST(WindowsProcess, LaunchHandsTheScriptToPowerShell) {
  TempDir tmp;
  const std::string root = tmp / "Windows";
  ovk::test::installProgram(kPowerShell, p::joinPath(root, "System32", "WindowsPowerShell", "v1.0", "powershell.exe"));
  ScopedEnv systemRoot("SystemRoot", root);
  const std::string record = tmp / "script.txt";
  ScopedEnv recordTo("OVK_POWERSHELL_RECORD", record);
  auto runner = p::systemProcessRunner();

  for (std::string folder :
       {"Game's FiveM", "Pemain \xE2\x80\x98Orvanel\xE2\x80\x99", "\xE2\x80\x9A\xE2\x80\x9B x''y"}) {
    const std::string program = p::joinPath(tmp / folder, "FiveM.exe");
    auto script = ovk::game::gameLaunchScript(program, "play.orvanel.id:30120");
    ASSERT_TRUE(script.ok()) << script.error().message;
    p::ProgramLaunch launch;
    launch.program = program;
    launch.desktopScript = ovk::game::gameEncodeScript(*script);
    ASSERT_TRUE(runner->openProgram(launch).ok()) << folder;
    EXPECT_EQ(ovk::test::readFile(record), *script) << folder;
  }

  ScopedEnv exitWith("OVK_POWERSHELL_EXIT", "1");
  ScopedEnv say("OVK_POWERSHELL_OUTPUT", "  Desktop Windows Explorer tidak tersedia.\r\n");
  p::ProgramLaunch launch;
  launch.desktopScript = ovk::game::gameEncodeScript("throw 'x'");
  auto failed = runner->openProgram(launch);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "exit status 1: Desktop Windows Explorer tidak tersedia.");
}
