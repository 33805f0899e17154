// The cache service's commands against real folders, a real settings store
// and real packages, with the window, HTTP client and process runner
// doubled, on both systems.
#include "servercache/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "grow_file.h"
#include "links.h"
#include "pathguard/cache_paths.h"
#include "servercache/clean.h"
#include "servercache/tree.h"
#include "service_fixture.h"

namespace sc = ovk::servercache;
namespace pf = ovk::platform;
using nlohmann::json;
using ovk::Status;
using ovk::test::CleanTest;
using ovk::test::kManifestURL;
using ovk::test::kPackageURL;
using ovk::test::ServiceTest;

namespace {

// Names have to match exactly: a different case, an empty operation, an unknown operation and
// another prefix all get the same refusal.
TEST_F(ServiceTest, UnknownNamesAreRefused) {
  for (const char* name : {"cache:Info", "cache:", "cache:delete", "clean:all", "crash:open", "CLEAN:sizes"}) {
    EXPECT_EQ(error(name), sc::kMsgUnknownCacheOp) << name;
  }
}

TEST_F(ServiceTest, InfoFailures) {
  struct Case {
    const char* what;
    std::string url;
    ovk::test::FakeHTTP::Resource manifest;
    std::string message;
  };
  // All cases run against one service and none may leave a manifest loaded, since the checks after
  // the loop rely on that. In the last case the size, address and 64-digit hash are well formed,
  // so the version ".." is what makes the manifest invalid.
  const std::vector<Case> cases = {
      {"no address configured", "", {}, std::string(sc::kMsgNoManifestURL)},
      {"manifest missing", kManifestURL, {404, "", -1}, "Manifest cache HTTP 404."},
      {"manifest invalid",
       kManifestURL,
       {200,
        R"({"version":"..","size":1,"url":"https://cdn.example.com/p.zip","sha256":")" + std::string(64, 'a') + "\"}",
        -1},
       std::string(sc::kMsgManifestInvalid)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    manifestURL = c.url;
    http.set(kManifestURL, c.manifest);
    EXPECT_EQ(error("cache:info"), c.message);
  }
  // Without a loaded manifest nothing can start or install.
  EXPECT_EQ(error("cache:start"), sc::kMsgNoManifest);
  EXPECT_EQ(error("cache:install"), sc::kMsgNoManifest);
}

// The cases build on each other: each arrange step changes the disk or the store left by the one
// before, so they cannot be reordered.
TEST_F(ServiceTest, InfoReportsTheLocalState) {
  auto m = publishBig();
  const std::string pkgBytes = http.requests().empty() ? *pf::readFile(t / "built-1.0.0.zip") : "";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string status;
    std::int64_t have;
  };
  // A missing file gives "idle", and the first 1000 bytes give "paused" with have = 1000. The full
  // file gives "done", and recording version 1.0.0 then turns that into "installed" with the file
  // unchanged.
  const std::vector<Case> cases = {
      {"nothing downloaded", [] {}, "idle", 0},
      {"part downloaded",
       [&] {
         ASSERT_TRUE(pf::makeDirs(cacheDir(), 0700));
         ovk::test::writeFile(packagePath(), pkgBytes.substr(0, 1000));
       },
       "paused", 1000},
      {"all downloaded", [&] { ovk::test::writeFile(packagePath(), pkgBytes); }, "done", m.Size},
      {"this version installed", [&] { ASSERT_TRUE(store->Set(ovk::settings::kCacheInstalled, std::string("1.0.0"))); }, "installed",
       m.Size},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    auto info = call("cache:info");
    ASSERT_TRUE(info.ok()) << info.error().message;
    EXPECT_EQ((*info)["status"], c.status);
    EXPECT_EQ((*info)["have"], c.have);
    EXPECT_EQ((*info)["size"], m.Size);
    EXPECT_EQ((*info)["version"], "1.0.0");
    EXPECT_EQ((*info)["updated"], m.Updated);
    EXPECT_EQ((*info)["dir"], cacheDir());
    EXPECT_EQ((*info)["target"], pf::joinPath(app, "data", "server-cache-priv"));
  }
  EXPECT_EQ((*call("cache:info"))["installedVersion"], "1.0.0");
  fivem = "";
  // A missing FiveM does not make cache:info fail; only the target becomes null.
  EXPECT_TRUE((*call("cache:info"))["target"].is_null());
}

TEST_F(ServiceTest, DownloadStartsPausesAndResumes) {
  auto m = publishBig(150000);
  // cache:start works from the manifest that cache:info loaded and is refused without one, so this
  // call has to come first.
  ASSERT_TRUE(call("cache:info").ok());
  ASSERT_TRUE(call("cache:start").ok());
  // The stall at 150000 bytes keeps the task from finishing, so these refusals do not depend on
  // how fast the download runs.
  EXPECT_EQ(error("cache:start"), sc::kMsgCacheBusy);
  EXPECT_EQ(error("cache:install"), sc::kMsgCacheBusy);
  EXPECT_EQ(error("cache:pickFolder"), sc::kMsgPauseFirst);
  EXPECT_TRUE(shell.dialogTitles.empty()) << "no dialog while a download runs";

  // Once the task is under way (stalled at 150000 bytes), a newer version
  // published meanwhile does not change what is described. Publishing any
  // earlier would also swap the package the task has yet to ask for.
  waitForBytes(150000);
  // This also puts the 2.0.0 package at the shared address, which is why the 1.0.0 bytes are put
  // back before the download resumes.
  publishBig(-1, "2.0.0");
  auto during = call("cache:info");
  ASSERT_TRUE(during.ok());
  EXPECT_EQ((*during)["version"], "1.0.0");
  EXPECT_EQ((*during)["status"], "downloading");

  ASSERT_TRUE(call("cache:pause").ok());
  // The task reports "paused" as an event of its own, so the test waits for it before looking at
  // the file. The count in the event has to equal the bytes on disk, because the resume starts
  // from there.
  auto paused = shell.waitFor("paused");
  EXPECT_EQ(paused, (json{{"status", "paused"}, {"have", 150000}, {"size", m.Size}}));
  EXPECT_EQ(sc::cacheFileSize(packagePath()), 150000);
  EXPECT_TRUE(call("cache:pause").ok()) << "pausing with nothing running is fine";

  // Resume: the rest is asked for with Range and the package verifies.
  http.set(kPackageURL, {200, *pf::readFile(t / "built-1.0.0.zip"), -1});
  // Drops the events of the first run so that what follows belongs to the resumed one.
  shell.clearEvents();
  ASSERT_TRUE(call("cache:start").ok());
  auto done = shell.waitFor("done");
  EXPECT_EQ(done, (json{{"status", "done"}, {"have", m.Size}, {"size", m.Size}}));
  auto reqs = http.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back().url, kPackageURL);
  // Byte positions count from 0, so with 150000 bytes on disk the first missing one is number
  // 150000. The open end asks for the rest of the package.
  EXPECT_EQ(reqs.back().headers, (std::vector<std::pair<std::string, std::string>>{{"Range", "bytes=150000-"}}));
  // Checks the joined file against the manifest, which a gap or an overlap at byte 150000 would
  // not pass.
  EXPECT_TRUE(sc::cacheVerify(packagePath(), m).ok());
}

TEST_F(ServiceTest, FailedDownloadEndsWithErrorEvent) {
  auto m = publishBig();
  ASSERT_TRUE(call("cache:info").ok());
  // Set after cache:info, so the manifest is loaded and just the package request fails. Nothing
  // has been written by then, hence have = 0 in the event.
  http.set(kPackageURL, {503, "", -1});
  ASSERT_TRUE(call("cache:start").ok()) << "failures arrive as the final event";
  auto ev = shell.waitFor("error");
  EXPECT_EQ(ev, (json{{"status", "error"}, {"have", 0}, {"size", m.Size}, {"message", "Download gagal (HTTP 503)."}}));
}

TEST_F(ServiceTest, CloseStopsTheRunningDownloadAndTellsTheGoneWindowNothing) {
  publishBig(1000);
  ASSERT_TRUE(call("cache:info").ok());
  ASSERT_TRUE(call("cache:start").ok());
  waitForBytes(1000);
  // Progress sent before the shutdown is legitimate and is dropped here, so the list checked below
  // holds only what came after Close().
  shell.clearEvents();
  svc->Close();
  // The window is gone after the shutdown hook: the task's last words go nowhere.
  svc.reset();
  // Looking after the service is destroyed, and not right after Close(), gives a last event from
  // the task its chance to show up.
  EXPECT_EQ(shell.statuses(), std::vector<std::string>{});
  EXPECT_EQ(sc::cacheFileSize(packagePath()), 1000) << "the package keeps what it has";
}

TEST_F(ServiceTest, CloseEndsAManifestRequestInFlight) {
  // A stall at byte 0 holds the answer back, so cache:info stays blocked until something ends the
  // request.
  http.set(kManifestURL, {200, "{}", 0});
  // The command blocks its caller, so it runs on a thread of its own and leaves this one free to
  // call Close().
  auto info = std::async(std::launch::async, [&] { return call("cache:info"); });
  while (http.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  svc->Close();
  // The wait is bounded so that a request that Close() did not end is reported as a failed
  // assertion before get() is reached.
  ASSERT_EQ(info.wait_for(ovk::test::kPatience), std::future_status::ready);
  EXPECT_FALSE(info.get().ok());
}

// A pause that lands while the complete package is checked: the hash still
// decides. A mismatch is an error with its message, never "paused".
TEST_F(ServiceTest, FailedCheckAfterAPauseStaysAnError) {
  constexpr std::int64_t kSize = 96 << 20;  // long enough for the pause to land during the hash
  // Written by hand because no real package stands behind it: the hash is 64 times "a", which the
  // file's content will not match.
  sc::cacheManifest m;
  m.Version = "1.0.0";
  m.Updated = "kemarin";
  m.Size = kSize;
  m.URL = kPackageURL;
  m.SHA256 = std::string(64, 'a');
  http.set(kManifestURL, {200, sc::toJSON(m).dump(), -1});
  ASSERT_TRUE(pf::makeDirs(cacheDir(), 0700));
  ASSERT_FALSE(ovk::test::exists(packagePath()));
  ovk::test::writeFile(packagePath(), "x");
  // The file already has the full size from the manifest, 96 * 1048576 = 100663296 bytes, so there
  // is nothing left to download and cache:start goes on to the hash. That is why no package is
  // published here.
  ASSERT_TRUE(ovk::test::growFile(packagePath(), kSize));
  ASSERT_TRUE(call("cache:info").ok());
  ASSERT_TRUE(call("cache:start").ok());
  ASSERT_TRUE(call("cache:pause").ok());
  auto ev = shell.waitFor("error");
  EXPECT_EQ(ev, (json{{"status", "error"}, {"have", kSize}, {"size", kSize}, {"message", sc::kMsgHashMismatch}}));
  // statuses() joins the event name and the status into one text, so this searches the whole run
  // for a "paused" and not only its last event.
  for (const auto& st : shell.statuses()) EXPECT_NE(st, "cache:progress paused");
}

TEST_F(ServiceTest, UnsetProfileFolderIsRefused) {
  publishBig();
  ASSERT_TRUE(call("cache:info").ok());
  // Both variables are emptied so that neither can supply a profile folder. The manifest was
  // loaded before, so cache:start gets as far as the folder check and does not stop at the missing
  // manifest.
  env.set("USERPROFILE", "");
  env.set("HOME", "");
  EXPECT_EQ(error("cache:info"), ovk::pathguard::kMsgCacheNotLocal);
  EXPECT_EQ(error("cache:start"), ovk::pathguard::kMsgCacheNotLocal);
  EXPECT_EQ(error("cache:openFolder"), ovk::pathguard::kMsgCacheNotLocal);
  EXPECT_TRUE(runner->runs.empty());
}

// The cases share one store and run in order: the first three must leave it without a folder, the
// fourth stores one, and the fifth shows that cancelling keeps it.
TEST_F(ServiceTest, PickFolder) {
  const std::string chosen = t / "elsewhere";
  struct Case {
    const char* what;
    // What the dialog double returns: a path, an error, or an empty string when the player
    // cancels.
    ovk::Result<std::string> answer;
    std::string result;  // the answer as JSON, or the error text
    std::string storedDir;
  };
  const std::string defaultDir = cacheDir();
  const std::vector<Case> cases = {
      {"cancelled", std::string(), json(defaultDir).dump(), ""},
      {"dialog failed", ovk::Error("dialog broke"), "dialog broke", ""},
      {"relative folder", std::string("rel/dir"), std::string(ovk::pathguard::kMsgCacheNotLocal), ""},
      {"chosen", chosen, json(chosen).dump(), chosen},
      {"cancelled later keeps the choice", std::string(), json(chosen).dump(), chosen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shell.folderAnswers.push_back(c.answer);
    auto r = call("cache:pickFolder");
    EXPECT_EQ(r.ok() ? r->dump() : r.error().message, c.result);
    std::string stored;
    // Read from the store and not from the answer, because a cancelled dialog also answers with a
    // folder, the one in use, without storing it.
    store->Get(ovk::settings::kCacheDir, stored);
    EXPECT_EQ(stored, c.storedDir);
  }
  EXPECT_FALSE(ovk::test::exists(chosen)) << "the folder is not created by picking it";
  for (const auto& title : shell.dialogTitles) EXPECT_EQ(title, "Pilih folder simpan paket cache");
  // The dialog gets no starting folder, not even in the last case, where a choice is already
  // stored.
  for (const auto& d : shell.dialogDefaults) EXPECT_EQ(d, "");
}

TEST_F(CleanTest, SizesAndRunInPageOrder) {
  // 15 is data/cache (10) plus data/nui-storage (5); 10 is server-cache (7) plus server-cache-priv
  // (3). The backup's bytes are in neither sum.
  EXPECT_EQ(*call("clean:sizes"), (json{{"fivem", 15}, {"server", 10}}));
  const auto before = ovk::test::snapshotTree(app);
  struct Refusal {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  // Each argument is a JSON text. A wrong count or type is refused as bad arguments, while a
  // proper list can still fail for its length or for an unknown name.
  const std::vector<Refusal> refusals = {
      {"no argument", {}, std::string(ovk::kMsgBadArgs)},
      {"two arguments", {R"(["fivem"])", R"(["server"])"}, std::string(ovk::kMsgBadArgs)},
      {"not a list", {R"("fivem")"}, std::string(ovk::kMsgBadArgs)},
      {"three names", {R"(["fivem","server","fivem"])"}, std::string(sc::kMsgBadCacheList)},
      {"unknown next to a known one", {R"(["fivem","bogus"])"}, std::string(sc::kMsgUnknownCacheKind)},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(error("clean:run", r.args), r.message);
    // The whole list is checked before anything is deleted: with ["fivem","bogus"] the known kind
    // must remain untouched too.
    EXPECT_EQ(ovk::test::snapshotTree(app), before);
  }
  requireClosed = [] { return Status(ovk::Error("Tutup FiveM dulu, lalu coba lagi.")); };
  EXPECT_EQ(error("clean:run", {R"(["fivem"])"}), "Tutup FiveM dulu, lalu coba lagi.");
  EXPECT_EQ(ovk::test::snapshotTree(app), before);
  requireClosed = [] { return Status(); };

  // An empty list and null are both accepted as nothing to clean, and the answer is the current
  // sizes.
  for (const char* nothing : {"[]", "null"}) {
    EXPECT_EQ(*call("clean:run", {nothing}), (json{{"fivem", 15}, {"server", 10}})) << nothing;
  }
  EXPECT_EQ(ovk::test::snapshotTree(app), before);

  // Naming a kind twice is allowed, as two names are within the limit. The answer holds the sizes
  // after cleaning, so "server" drops to 0 and "fivem" stays at 15.
  EXPECT_EQ(*call("clean:run", {R"(["server","server"])"}), (json{{"fivem", 15}, {"server", 0}}));
  auto after = ovk::test::snapshotTree(pf::joinPath(app, "data"));
  // Cleaning empties the two folders but leaves the folders themselves in place.
  EXPECT_EQ(after["server-cache"], "<dir>");
  EXPECT_EQ(after["server-cache-priv"], "<dir>");
  EXPECT_EQ(after.count("server-cache-priv/z"), 0u);
  EXPECT_EQ(ovk::test::readFile(pf::joinPath(backup, "old")), "kept") << "backups are never cleaned";
  std::string installed;
  store->Get(ovk::settings::kCacheInstalled, installed);
  // Clearing the server cache does not clear the recorded version.
  EXPECT_EQ(installed, "1.0.0");

  // Missing folders are measured as empty and come back empty.
  ASSERT_TRUE(pf::removeAll(pf::joinPath(app, "data", "nui-storage")));
  // "server" is 0 here because the earlier run emptied it. "fivem" is named while one of its two
  // folders is missing, and that folder exists again afterwards.
  EXPECT_EQ(*call("clean:run", {R"(["fivem"])"}), (json{{"fivem", 0}, {"server", 0}}));
  EXPECT_TRUE(ovk::test::exists(pf::joinPath(app, "data", "nui-storage")));
}

TEST_F(CleanTest, LinksStopEverything) {
  const std::string link = pf::joinPath(app, "data", "cache", "a", "elsewhere");
  ASSERT_TRUE(pf::makeDirs(t / "elsewhere"));
  ovk::test::writeFile(t / "elsewhere/kept", "kept");
  // The helper reports which kind of link it could make, and the expected message depends on that:
  // one text for a symlink, another for a reparse point, each followed by the link's path.
  const ovk::test::LinkKind kind = ovk::test::makeFolderLink(link, t / "elsewhere");
  ASSERT_NE(kind, ovk::test::LinkKind::None);
  const auto before = ovk::test::snapshotTree(app);
  const std::string linkMsg =
      ovk::test::linkMessage(kind, ovk::pathguard::kMsgCacheSymlink, ovk::pathguard::kMsgCacheReparse) + link;
  EXPECT_EQ(error("clean:sizes"), linkMsg);
  // The link lies in the "fivem" part, which is named second. Both kinds therefore have to be
  // checked before the first one is cleared.
  EXPECT_EQ(error("clean:run", {R"(["server","fivem"])"}), linkMsg);
  EXPECT_EQ(ovk::test::snapshotTree(app), before) << "the server kind, validated first, was not cleared either";
  EXPECT_EQ(ovk::test::readFile(t / "elsewhere/kept"), "kept");
  EXPECT_TRUE(ovk::test::removeFolderLink(link, kind));
}

TEST_F(ServiceTest, CleaningWithoutFiveM) {
  fivem = "";
  EXPECT_EQ(error("clean:sizes"), sc::kMsgNoFiveM);
  // Even a run with nothing to clean needs FiveM's folder, since it answers with sizes.
  EXPECT_EQ(error("clean:run", {"[]"}), sc::kMsgNoFiveM);
  fivem = app;
  // app exists here but has no data folder; missing folders count as 0 and are no error.
  EXPECT_EQ(*call("clean:sizes"), (json{{"fivem", 0}, {"server", 0}}));
}

// Starts with the manifest loaded and the complete package already in the download folder, so
// cache:install can run without a download. installUntilSwap() and release() hold an installation
// at its closed-check while the test does something else; they work once per test, because a
// promise can be fulfilled only once.
class InstallCommandTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m = publish({ovk::test::fileEntry("maps/a.bin", "new A", true), ovk::test::fileEntry("b.txt", "B")});
    ASSERT_TRUE(call("cache:info").ok());
    ASSERT_TRUE(pf::makeDirs(cacheDir(), 0700));
    ovk::test::writeFile(packagePath(), *pf::readFile(t / "built-1.0.0.zip"));
  }
  std::string installed() {
    std::string v;
    store->Get(ovk::settings::kCacheInstalled, v);
    return v;
  }
  // Starts cache:install on a task of its own and returns once it waits in
  // its closed-check (right before the swap) for release().
  std::future<ovk::Result<json>> installUntilSwap() {
    // Replaced before the thread starts, so the installation sees the new hook from the beginning.
    // Only the first check waits; the counter also keeps set_value() from being called a second
    // time, which would throw.
    requireClosed = [this]() -> Status {
      if (++checks_ == 1) {
        reached_.set_value();
        releaseFuture_.wait();
      }
      return {};
    };
    // Without launch::async the call might be deferred until get(), and the wait below would never
    // end.
    auto installation = std::async(std::launch::async, [this] { return call("cache:install"); });
    reached_.get_future().wait();
    return installation;
  }
  // Has to come before get() on the returned future, or the test and the installation wait for
  // each other.
  void release() { release_.set_value(); }
  sc::cacheManifest m;

 private:
  std::promise<void> reached_, release_;
  // Initialized from release_, so it has to be declared after it.
  std::shared_future<void> releaseFuture_ = release_.get_future().share();
  std::atomic<int> checks_{0};
};

TEST_F(InstallCommandTest, SuccessRecordsTheVersionAndTellsThePage) {
  auto r = call("cache:install");
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The command answers null; the page learns the outcome from the two events checked below.
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(ovk::test::readFile(pf::joinPath(app, "data", "server-cache-priv", "maps", "a.bin")), "new A");
  EXPECT_EQ(installed(), "1.0.0");
  ASSERT_EQ(shell.events.size(), 2u);
  EXPECT_EQ(shell.events[0], (std::pair<std::string, json>{"cache:progress", {{"status", "installing"}}}));
  EXPECT_EQ(shell.events[1], (std::pair<std::string, json>{
                                 "cache:progress", {{"status", "installed"}, {"have", m.Size}, {"size", m.Size}}}));
  EXPECT_EQ((*call("cache:info"))["status"], "installed");
  EXPECT_TRUE(ovk::test::exists(packagePath())) << "the package stays";
}

// FiveM is asked whether it runs once per installation, right before the
// swap; its refusal leaves the package ready to install, as the page shows.
TEST_F(InstallCommandTest, FiveMIsAskedOnceRightBeforeTheSwap) {
  const std::string live = pf::joinPath(app, "data", "server-cache-priv");
  struct Case {
    const char* what;
    // Empty means that FiveM is closed. Otherwise it is both the text the hook refuses with and
    // the error expected from the command.
    std::optional<std::string> refusal;
    json last;  // the last event
  };
  // A refusal ends in "done", not "error": the package is complete and checked, so the page can
  // offer the installation again.
  const std::vector<Case> cases = {
      {"closed", std::nullopt, {{"status", "installed"}, {"have", m.Size}, {"size", m.Size}}},
      {"running", "Tutup FiveM dulu, lalu coba lagi.", {{"status", "done"}, {"have", m.Size}, {"size", m.Size}}},
      {"check failed",
       "Tidak dapat memastikan FiveM tertutup: boom",
       {{"status", "done"}, {"have", m.Size}, {"size", m.Size}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed in each round so that b.txt in the live folder can only come from this round's swap.
    ASSERT_TRUE(pf::removeAll(live));
    shell.clearEvents();
    int checks = 0;
    bool stageBuilt = false;
    requireClosed = [&]() -> Status {
      ++checks;
      // Asked after the stage holds the new tree, not before the work.
      auto listed = pf::listDir(pf::joinPath(app, "data"));
      // If the folder cannot be listed, the loop runs over an empty list and stageBuilt stays
      // false, which fails the expectation below.
      for (const auto& e : listed ? *listed : std::vector<pf::DirEntry>{})
        stageBuilt = stageBuilt || e.name.starts_with(sc::kStagePrefix);
      if (c.refusal) return ovk::Error(*c.refusal);
      return {};
    };
    auto r = call("cache:install");
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(stageBuilt);
    EXPECT_EQ(r ? std::string("ok") : r.error().message, c.refusal.value_or("ok"));
    EXPECT_EQ(ovk::test::exists(pf::joinPath(live, "b.txt")), !c.refusal.has_value());
    ASSERT_EQ(shell.events.size(), 2u);
    EXPECT_EQ(shell.events[0].second, json({{"status", "installing"}}));
    EXPECT_EQ(shell.events[1].second, c.last);
    EXPECT_EQ((*call("cache:info"))["status"], c.refusal ? "done" : "installed");
    // Otherwise the version recorded by the first case would make cache:info answer "installed" in
    // the refused rounds, where "done" is expected.
    ASSERT_TRUE(store->Set(ovk::settings::kCacheInstalled, std::string()));
  }
  // The last hook refers to variables of the loop body, which no longer exist, so it is replaced
  // by one that captures nothing.
  requireClosed = [] { return Status(); };
}

TEST_F(InstallCommandTest, FailuresKeepThePreviousVersion) {
  ASSERT_TRUE(store->Set(ovk::settings::kCacheInstalled, std::string("0.9")));

  fivem = "";
  // Refused before the work begins, so not even "installing" is sent.
  EXPECT_EQ(error("cache:install"), sc::kMsgNoFiveM);
  EXPECT_TRUE(shell.events.empty());
  fivem = app;

  ovk::test::writeFile(packagePath(), "not the package");
  // The text is 15 bytes long, which is not the size in the manifest, so the package is refused on
  // its size.
  EXPECT_EQ(error("cache:install"), sc::kMsgSizeMismatch);
  ASSERT_EQ(shell.events.size(), 2u);
  EXPECT_EQ(shell.events[1].second, (json{{"status", "error"}, {"message", std::string(sc::kMsgSizeMismatch)}}));
  // The version is recorded only on success, so the one stored at the start of the test remains,
  // and no target folder is created.
  EXPECT_EQ(installed(), "0.9");
  EXPECT_FALSE(ovk::test::exists(pf::joinPath(app, "data", "server-cache-priv")));
}

TEST_F(InstallCommandTest, RunningInstallationHoldsOffOtherCommands) {
  // The installation waits before its swap until the test has tried the
  // other commands.
  auto installation = installUntilSwap();

  // cache:info still answers while the installation is held, and the page can show that it is
  // running.
  EXPECT_EQ((*call("cache:info"))["status"], "installing");
  EXPECT_EQ(error("cache:start"), sc::kMsgCacheBusy);
  EXPECT_EQ(error("cache:install"), sc::kMsgCacheBusy);
  EXPECT_EQ(error("cache:pickFolder"), sc::kMsgPauseFirst);
  // Cleaning would empty folders under the same data folder that the installation is about to
  // change, so it is refused until the installation ends.
  EXPECT_EQ(error("clean:run", {R"(["fivem"])"}), sc::kMsgWaitInstall);
  EXPECT_TRUE(call("clean:sizes").ok()) << "measuring takes no lock";

  // The refusals above had to be tried first; after this the installation may finish at any
  // moment.
  release();
  auto r = installation.get();
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*call("cache:info"))["status"], "installed");
}

TEST_F(InstallCommandTest, CloseStopsARunningInstallationBeforeItsSwap) {
  // The launcher ends while the stage is complete (the closed-check right
  // before the swap): the shutdown hook stops the installation, so that the
  // launcher need not wait for it and no stage outlives it.
  auto installation = installUntilSwap();
  // Close() comes before release() so that the stop is already pending when the closed-check
  // returns. The check itself succeeds, which leaves the stop as the reason for the failure below.
  svc->Close();
  release();
  auto r = installation.get();
  ASSERT_FALSE(r.ok());
  // Tells a stop from a genuine failure: the error is marked as canceled.
  EXPECT_TRUE(r.error().canceled()) << r.error().message;
  EXPECT_EQ(installed(), "");
  auto data = pf::listDir(pf::joinPath(app, "data"));
  ASSERT_TRUE(data.ok());
  // This test started without a data folder, so anything listed here would have been left behind
  // by the stopped installation.
  EXPECT_TRUE(data->empty()) << "no target, no stage, no lock";
}

}  // namespace
