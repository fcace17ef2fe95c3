/*
 * Feeds request lines to HelperService::answer and puts each reply back through the matching
 * decoder, so that both ends of the exchange are checked together. The processes come from tables
 * held in memory or from a made-up /proc folder read by TaskProcessSource. Several tests change
 * that source after the service is built and ask again, since the service has to answer from the
 * present state. The rule for what a client may see is read from process 1's mount table, and one
 * test watches a real remount inside a namespace made with unshare. Option parsing is checked on
 * its own.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OmbrelithHelper/FollowedProcMountRule.h"
#include "OmbrelithHelper/HelperOptions.h"
#include "OmbrelithHelper/HelperService.h"
#include "OmbrelithHelper/TaskProcessSource.h"
#include "Sampling/HelperContract.h"
#include "Testing/TestFolder.h"
// The fake /proc of the process sampler's tests.
#include "FakeProc.h"

namespace ombrelith::helper {
namespace helper_service_tests {

using namespace std::chrono_literals;
using sampling::HelperReplyError;

// A process table that can be made to fail.
class Table final : public core::ProcessSource {
 public:
  // Left unset, this holds an empty list and not an error: a default std::expected holds a value.
  // The drives' test relies on that.
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> answer;
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override { return answer; }
};

// The values are matched to the fields by position, so a field inserted into core::ProcessReading
// shifts those after it. The start date ends in .5, which a double holds exactly, so it can be
// compared with == after a round trip.
core::ProcessReading reading() {
  return {4242, 1, 1000, "node", "/usr/bin/node", core::dateFromReference(787000000.5), 2s, 1, 2, 3, 0, true, 4};
}

const std::string sampleRequest = sampling::encodeRequest(sampling::HelperRequest::sample);

TEST(HelperService, AnswersTheProcessTable) {
  Table table;
  table.answer = std::vector{reading()};
  HelperService service(table, "0.1.0");
  const std::string reply = service.answer(sampleRequest);
  // The readings go in the compact form.
  ASSERT_FALSE(reply.empty());
  // front() of an empty string is undefined, which is why the check before this one is an ASSERT
  // and ends the test.
  EXPECT_EQ(reply.front(), sampling::compactSampleReplyMarker);
  // An std::expected equals a plain value only if it holds one, so a decoding error fails here
  // without a check of its own.
  EXPECT_EQ(sampling::decodeSampleReply(reply), std::vector{reading()});
  // An empty table is an answer too.
  table.answer = std::vector<core::ProcessReading>{};
  EXPECT_EQ(sampling::decodeSampleReply(service.answer(sampleRequest)), std::vector<core::ProcessReading>{});
  // Readings only JSON can carry go as JSON.
  auto notText = reading();
  // The byte 0xFF occurs nowhere in UTF-8. One such name is enough to turn the whole reply into a
  // JSON array.
  notText.name = "\xff";
  table.answer = std::vector{notText};
  EXPECT_EQ(service.answer(sampleRequest).front(), '[');
}

TEST(HelperService, AFailedReadIsAnErrorNotAnEmptyTable) {
  Table table;
  table.answer = std::unexpected(core::SamplingError::sysctl("/proc", 13));
  HelperService service(table, "0.1.0");
  const std::string reply = service.answer(sampleRequest);
  // An empty JSON list would tell the client that no process runs, and the failure would be lost.
  EXPECT_NE(reply, "[]");
  auto decoded = sampling::decodeSampleReply(reply);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().kind, HelperReplyError::Kind::helperFailed);
  EXPECT_NE(decoded.error().detail.find("/proc"), std::string::npos) << decoded.error().detail;

  // A failure must not stick: the same service answers with readings again as soon as its table
  // does.
  table.answer = std::vector{reading()};
  EXPECT_EQ(sampling::decodeSampleReply(service.answer(sampleRequest)), std::vector{reading()});
}

// A table that answers each client with the processes of its own user.
class PerUserTable final : public ProcessTable {
 public:
  std::vector<core::ProcessReading> all;
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override { return all; }
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleFor(
      const ProcessViewer& viewer) override {
    // Root gets the same list as sample() gives, so a request answered without a viewer yields
    // everything whichever of the two the service calls.
    if (viewer.uid == 0) return all;
    std::vector<core::ProcessReading> own;
    for (const auto& r : all)
      if (r.uid == viewer.uid) own.push_back(r);
    return own;
  }
};

TEST(HelperService, AnswersAClientWithWhatItsUserMaySee) {
  PerUserTable table;
  auto mine = reading();
  auto theirs = reading();
  theirs.pid = 4343;
  // Viewer 1000 is left with `mine` alone, since reading() has uid 1000 and this one now belongs
  // to root.
  theirs.uid = 0;
  table.all = {mine, theirs};
  HelperService service(table, "0.1.0");
  EXPECT_EQ(sampling::decodeSampleReply(service.answer(sampleRequest, ProcessViewer{1000, 1000, {}})),
            std::vector{mine});
  EXPECT_EQ(sampling::decodeSampleReply(service.answer(sampleRequest)), table.all);
}

TEST(HelperService, AnswersTheFootprintsOfWhatTheClientMaySee) {
  // A /proc whose processes are hidden from other users: 100 is the
  // client's, 200 root's, 300 has no figure, 400 does not exist.
  testing::TestFolder folder;
  const auto process = [&](int pid, int uid, std::optional<int> kilobytes) {
    // A status line gives the real, effective, saved and file system id. All four are the same
    // here, so the process belongs wholly to one user; a differing saved id, for one, would hide
    // it from that user.
    const std::string ids = fmt::format("{0}\t{0}\t{0}\t{0}\n", uid);
    folder.write("proc/" + std::to_string(pid) + "/status", "Name:\tp\nUid:\t" + ids + "Gid:\t" + ids);
    // Without smaps_rollup the process exists and may be seen, but has no footprint to answer.
    if (kilobytes)
      folder.write("proc/" + std::to_string(pid) + "/smaps_rollup",
                   "Rss: 900 kB\nPss_Anon: " + std::to_string(*kilobytes) + " kB\nSwapPss: 4 kB\n");
  };
  process(100, 1000, 8);
  process(200, 0, 16);
  process(300, 1000, std::nullopt);
  // An error in place of the iterator makes the source read the folder given as .proc. The text is
  // only the reason it reports.
  TaskProcessSource source(std::unexpected(std::string("no iterator here")), ProcMountRule{HidePid::invisible, {}},
                           platform::SystemRoots{.proc = folder / "proc"});
  HelperService service(source, "0.1.0");
  const std::string request = sampling::encodeFootprintRequest(std::vector<std::int32_t>{100, 200, 300, 400});
  using Figures = std::vector<std::optional<std::uint64_t>>;

  // Figures go by position, one slot for each pid asked, so a hidden process leaves an empty slot
  // just as a missing one does. Pid 100 has 8 kB of Pss_Anon and 4 kB of SwapPss: 12 kB, or 12 <<
  // 10 bytes. Rss is not counted.
  EXPECT_EQ(sampling::decodeFootprintReply(service.answer(request, ProcessViewer{1000, 1000, {}}), 4),
            (Figures{12 << 10, std::nullopt, std::nullopt, std::nullopt}));
  // The empty slot that uid 1000 got for pid 200 must not be remembered for a viewer who may see
  // it: 16 + 4 = 20 kB.
  EXPECT_EQ(sampling::decodeFootprintReply(service.answer(request), 4),
            (Figures{12 << 10, 20 << 10, std::nullopt, std::nullopt}));
  // Asked again at once: the figures are answered again, not read again.
  process(100, 1000, 80);
  // A fresh read would give 80 + 4 = 84 kB for pid 100.
  EXPECT_EQ(sampling::decodeFootprintReply(service.answer(request), 4),
            (Figures{12 << 10, 20 << 10, std::nullopt, std::nullopt}));

  auto noPIDs = sampling::decodeFootprintReply(service.answer(R"({"request":"footprints"})"), 0);
  ASSERT_FALSE(noPIDs);
  EXPECT_EQ(noPIDs.error().kind, HelperReplyError::Kind::helperFailed);
  // Without its line, as a decoded request alone, it cannot be answered.
  auto lineless = sampling::decodeFootprintReply(service.answer(sampling::decodeRequest(request), ProcessViewer{}), 4);
  ASSERT_FALSE(lineless);
  EXPECT_EQ(lineless.error().kind, HelperReplyError::Kind::helperFailed);
}

// The system's /proc hides processes, the helper's own (in its mount
// namespace) does not: a client is answered by the system's rule, read from
// process 1's mount table, as the helper's program builds its source.
TEST(HelperService, AnswersAClientByTheSystemsHidepid) {
  // Both own pid 100 and differ only in the extra group 50, which matters in the rows whose mount
  // options say gid=50.
  const ProcessViewer client{1000, 1000, {}}, member{1000, 1000, {50}};
  struct Expected {
    std::vector<std::int32_t> whole;    // named and counted
    std::vector<std::int32_t> pidOnly;  // pid and owner only
  };
  // One row is an exception to the group's privilege: with hidepid=ptraceable the member of group
  // 50 still sees only pid 100, because that mode ignores the mount's gid.
  struct Case {
    std::optional<std::string> systemOptions;  // process 1's /proc; absent: its table is unreadable
    std::string ownOptions;                    // the helper's own /proc
    ProcessViewer viewer;
    Expected seen;
  } cases[] = {
      {"rw,nosuid,nodev,noexec,relatime,hidepid=invisible", "rw,relatime", client, {{100}, {}}},
      {"rw,relatime,hidepid=2", "rw,relatime", client, {{100}, {}}},
      {"rw,relatime,hidepid=ptraceable,gid=50", "rw,relatime", member, {{100}, {}}},
      {"rw,relatime,hidepid=noaccess", "rw,relatime", client, {{100}, {1, 200}}},
      {"rw,relatime,hidepid=1,gid=50", "rw,relatime", client, {{100}, {1, 200}}},
      // The mount's group sees every process.
      {"rw,relatime,hidepid=invisible,gid=50", "rw,relatime", member, {{1, 100, 200}, {}}},
      {"rw,relatime,hidepid=noaccess,gid=50", "rw,relatime", member, {{1, 100, 200}, {}}},
      {"rw,relatime", "rw,relatime,hidepid=invisible", client, {{1, 100, 200}, {}}},
      // Root sees everything.
      {"rw,relatime,hidepid=invisible", "rw,relatime", ProcessViewer{}, {{1, 100, 200}, {}}},
      // Without the system's table, the helper's own rule holds.
      {std::nullopt, "rw,relatime,hidepid=invisible", client, {{100}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemOptions.value_or("(no system table)") + " / own " + c.ownOptions + " / uid " +
                 std::to_string(c.viewer.uid));
    // Each row gets a folder of its own; a mounts file left by an earlier row would spoil the row
    // in which process 1 has none.
    testing::FakeProc proc;
    // The length is given because a plain literal would stop at the NUL that ends each argument in
    // /proc's cmdline: "/sbin/init" is 10 characters, 11 with it.
    proc.add(
        {.pid = 1, .comm = "init", .parentPID = 0, .uid = 0, .exe = "/sbin/init", .cmdline = {"/sbin/init\0", 11}});
    proc.add({.pid = 100, .comm = "mine", .uid = 1000, .exe = "/usr/bin/mine", .cmdline = {"mine\0", 5}});
    proc.add({.pid = 200, .comm = "theirs", .uid = 1001, .exe = "/usr/bin/theirs", .cmdline = {"theirs\0", 7}});
    const auto table = [](const std::string& options) {
      return "sysfs /sys sysfs rw 0 0\nproc /proc proc " + options + " 0 0\n";
    };
    if (c.systemOptions) testing::FakeProc::write(proc.folder(1) / "mounts", table(*c.systemOptions));
    // In a live /proc, self is a link to the reader's own folder. Here it is a separate folder, so
    // the helper's table can differ from process 1's.
    std::filesystem::create_directories(proc.proc() / "self");
    testing::FakeProc::write(proc.proc() / "self" / "mounts", table(c.ownOptions));

    TaskProcessSource source(std::unexpected(std::string("no iterator here")), readProcMountRule(proc.proc()),
                             platform::SystemRoots{.proc = proc.proc()});
    HelperService service(source, "0.1.0");
    auto answered = sampling::decodeSampleReply(service.answer(sampleRequest, c.viewer));
    ASSERT_TRUE(answered) << answered.error().detail;
    Expected seen;
    for (const auto& r : *answered) {
      // An empty name marks a process told by pid and owner alone. In the noaccess rows for
      // `client`, pid 100 comes whole while 1 and 200 come bare.
      if (r.name.empty()) {
        seen.pidOnly.push_back(r.pid);
        // Nothing but the pid and the owner the folder shows.
        EXPECT_EQ(r, (core::ProcessReading{.pid = r.pid, .uid = r.pid == 1 ? 0u : 1001u}));
      } else {
        seen.whole.push_back(r.pid);
        EXPECT_TRUE(r.isComplete) << r.pid;
      }
    }
    std::ranges::sort(seen.whole);
    std::ranges::sort(seen.pidOnly);
    EXPECT_EQ(seen.whole, c.seen.whole);
    EXPECT_EQ(seen.pidOnly, c.seen.pidOnly);
  }
}

// A helper runs for hours: an administrator who remounts /proc with
// hidepid (or without it) is obeyed from the next answer on.
TEST(HelperService, FollowsTheSystemsHidepidAsItChanges) {
  testing::FakeProc proc;
  proc.add({.pid = 1, .comm = "init", .parentPID = 0, .uid = 0, .exe = "/sbin/init", .cmdline = {"/sbin/init\0", 11}});
  proc.add({.pid = 100, .comm = "mine", .uid = 1000, .exe = "/usr/bin/mine", .cmdline = {"mine\0", 5}});
  proc.add({.pid = 200, .comm = "theirs", .uid = 1001, .exe = "/usr/bin/theirs", .cmdline = {"theirs\0", 7}});
  const auto mount = [&](const std::string& options) {
    testing::FakeProc::write(proc.folder(1) / "mounts",
                             "sysfs /sys sysfs rw 0 0\nproc /proc proc " + options + " 0 0\n");
  };
  mount("rw,relatime");
  // The source starts with the default rule, which hides nothing. A later rule reaches it only
  // through the callback given to `following`.
  TaskProcessSource source(std::unexpected(std::string("no iterator here")), {},
                           platform::SystemRoots{.proc = proc.proc()});
  ProcMountRuleWatch watch(proc.proc());
  EXPECT_FALSE(watch.readsOnChangeOnly()) << "a test's file is read at every look";
  // The watch is moved in here, so it has to be questioned before this line. The callback refers
  // to `source`, which is declared earlier and so outlives the table.
  RuleFollowingTable following(source, std::move(watch), [&](const ProcMountRule& rule) { source.setRule(rule); });
  HelperService service(following, "0.1.0");
  // A failed answer yields an empty list, which matches none of the expectations below. An ASSERT
  // could not stand here, since it returns without a value.
  const auto seen = [&] {
    std::vector<std::int32_t> pids;
    auto answered = sampling::decodeSampleReply(service.answer(sampleRequest, ProcessViewer{1000, 1000, {}}));
    if (answered)
      for (const auto& r : *answered) pids.push_back(r.pid);
    std::ranges::sort(pids);
    return pids;
  };
  EXPECT_EQ(seen(), (std::vector<std::int32_t>{1, 100, 200}));
  mount("rw,nosuid,nodev,noexec,relatime,hidepid=invisible");
  EXPECT_EQ(seen(), (std::vector<std::int32_t>{100}));
  // Gid 1000 is the viewer's primary group and its list of extra groups is empty, so the primary
  // group alone must lift the hiding.
  mount("rw,relatime,hidepid=invisible,gid=1000");
  EXPECT_EQ(seen(), (std::vector<std::int32_t>{1, 100, 200}));
  mount("rw,relatime");
  EXPECT_EQ(seen(), (std::vector<std::int32_t>{1, 100, 200}));
}

// The kernel's own table tells of a change by itself: a /proc remounted
// with hidepid in a namespace of an unprivileged user is seen at the next
// look, without the table being read at every one.
TEST(HelperServiceLive, TheKernelsMountTableTellsOfARemount) {
  testing::TestFolder folder;
  const auto go = folder / "go";
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  // The shell blocks on the fifo until the test writes to it, so the first looks see /proc before
  // the remount. The sleep then keeps the namespace's first process, and with it the namespace,
  // alive while the test watches.
  const std::string script = "read x < '" + go.native() + "'; mount -o remount,hidepid=invisible /proc && sleep 60";
  // --kill-child: the shell ends with unshare, wherever it waits.
  const char* argv[] = {"unshare", "-Urmpf", "--mount-proc", "--kill-child", "sh", "-c", script.c_str(), nullptr};
  pid_t unshare = 0;
  ASSERT_EQ(::posix_spawnp(&unshare, "unshare", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  // Ends and reaps unshare on every way out, including the returns hidden in ASSERT and
  // GTEST_SKIP.
  struct Ended {
    pid_t pid;
    ~Ended() {
      // Zero means already reaped. kill() with pid 0 would signal the test's own process group.
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      (void)::waitpid(pid, nullptr, 0);
    }
  } ended{unshare};
  // unshare's child is the namespace's first process, the shell.
  std::string inner;
  for (int i = 0; i < 1000 && inner.empty(); ++i) {
    inner = testing::TestFolder::read("/proc/" + std::to_string(unshare) + "/task/" + std::to_string(unshare) +
                                      "/children");
    // Not every machine lets a user make these namespaces. If unshare has ended without a child
    // showing up, the test is skipped and not failed.
    if (int status = 0; inner.empty() && ::waitpid(unshare, &status, WNOHANG) == unshare) {
      ended.pid = 0;
      GTEST_SKIP() << "unshare could not make a user, mount and pid namespace here (status " << status << ")";
    }
    if (inner.empty()) std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(inner.empty());
  // The kernel puts a space after each pid in the children file; left in, it would give a path
  // that does not exist.
  inner.erase(inner.find_last_not_of(" \n") + 1);
  // The watch reads process 1's table: here, the namespace's.
  std::filesystem::create_directory_symlink("/proc/" + inner, folder / "1");
  ProcMountRuleWatch watch(folder.path());
  // The link leads to a mount table kept by the kernel, unlike the ordinary file of the test
  // before, for which this is false.
  EXPECT_TRUE(watch.readsOnChangeOnly());
  EXPECT_EQ(watch.current(), ProcMountRule{});
  // The second look finds nothing changed and must still give the rule found by the first.
  EXPECT_EQ(watch.current(), ProcMountRule{});

  {
    // Opening a fifo for writing waits until a reader has opened it, so the shell has reached its
    // `read` once this returns.
    const int fd = ::open(go.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
  }
  ProcMountRule seen;
  // The remount happens in another process at no known moment, so the watch is asked every 5 ms,
  // for about 10 s at most.
  for (int i = 0; i < 2000 && seen.hidePid == HidePid::off; ++i) {
    seen = watch.current();
    if (seen.hidePid == HidePid::off) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(seen, (ProcMountRule{HidePid::invisible, std::nullopt}));
}

TEST(HelperService, VersionAndUnknownRequests) {
  Table table;
  table.answer = std::vector<core::ProcessReading>{};
  const std::string versionRequest = sampling::encodeRequest(sampling::HelperRequest::version);
  EXPECT_EQ(sampling::decodeVersionReply(HelperService(table, "0.1.0").answer(versionRequest)), "0.1.0");
  // An empty version is answered as "0", so the reply still carries one.
  EXPECT_EQ(sampling::decodeVersionReply(HelperService(table, "").answer(versionRequest)), "0");

  HelperService service(table, "0.1.0");
  // Nothing at all, a bare word that is not JSON, and a well-formed request with an unknown name:
  // each must get an error reply that the client can decode.
  for (const char* bad : {"", "sample", R"({"request":"kill"})"}) {
    auto decoded = sampling::decodeSampleReply(service.answer(bad));
    ASSERT_FALSE(decoded) << bad;
    EXPECT_EQ(decoded.error().kind, HelperReplyError::Kind::helperFailed) << bad;
  }
}

TEST(HelperOptions, Parsing) {
  const HelperOptions defaults{std::nullopt, "/usr/bin/Ombrelith", "ombrelith"};
  auto parse = [&](std::vector<const char*> arguments) { return parseHelperOptions(arguments, defaults); };

  auto none = parse({});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->socket, std::nullopt);
  EXPECT_EQ(none->allowedProgram, "/usr/bin/Ombrelith");
  EXPECT_EQ(none->group, "ombrelith");

  // The options come in another order than the struct's fields. A numeric group stays text here;
  // parsing does not look it up.
  auto all = parse({"--group", "1000", "--socket", "/tmp/h.sock", "--allowed-program", "/opt/o/Ombrelith"});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->socket, "/tmp/h.sock");
  EXPECT_EQ(all->allowedProgram, "/opt/o/Ombrelith");
  EXPECT_EQ(all->group, "1000");

  // In turn: a missing value, an empty value, an unknown option and an argument without an option.
  for (auto bad : std::vector<std::vector<const char*>>{{"--socket"}, {"--group", ""}, {"--verbose"}, {"/tmp/h.sock"}})
    EXPECT_FALSE(parse(bad)) << bad.front();
}

TEST(HelperService, AnswersTheDrivesHealthLogs) {
  Table table;
  platform::NvmeHealthLog page{};
  // One byte differs from the zeroes around it, so a page that came back blank or shifted would
  // not compare equal.
  page[3] = 100;
  // The lambda refers to `page`, which therefore has to outlive the service's requests.
  HelperService service(table, "0.1.0", [&] { return std::vector<sampling::HelperDriveLog>{{"nvme0", page}}; });
  const auto request = sampling::encodeRequest(sampling::HelperRequest::smart);
  EXPECT_EQ(sampling::decodeSmartReply(service.answer(request)),
            (std::vector<sampling::HelperDriveLog>{{"nvme0", page}}));
  HelperService none(table, "0.1.0", [] { return std::vector<sampling::HelperDriveLog>{}; });
  EXPECT_EQ(service.answer(request).front(), '[');
  EXPECT_EQ(none.answer(request), "[]") << "no drive the helper could read is an empty list, not an error";
}

}  // namespace helper_service_tests
}  // namespace ombrelith::helper
