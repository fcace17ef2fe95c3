/*
 * Feeds literal text to the parsers of the per-process /proc files, one format per test, and
 * checks both the numbers they give and the input they refuse. The last test builds a small
 * imitation of /proc in a scratch folder and reads it through ProcessFolder, passing the text on
 * to the same stat parser. The line made by statLine serves both parts: its 98765 comes back as
 * the start time from the parser and from processStartTicks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Platform/ProcessFiles.h"
#include "Platform/ProcessStart.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace process_files_tests {

using namespace std::string_view_literals;

// The numbers that are checked differ from their neighbours, so a parser that is off by one field
// shows: 17 is the parent, 31 7 5 3 are fields 14 to 17 (the tick counts), and 98765 is field 22,
// the start time.
std::string statLine(std::string_view name, char state = 'S') {
  return "4242 (" + std::string(name) + ") " + state +
         " 17 4242 4242 0 -1 4194304 120 0 0 0 31 7 5 3 20 0 1 0 98765 3133440 410 18446744073709551615 0\n";
}

TEST(ProcessFiles, StatNamesMayHoldAnything) {
  // The second name holds what looks like the end of a name, a state and two numbers. Only the
  // last closing parenthesis ends the name; a parser stopping at the first would read parent 1
  // instead of 17.
  for (std::string_view name : {"bash"sv, "a) S 1 2 (b"sv, "two\nlines"sv, ") )"sv, ""sv, "sp ace"sv}) {
    const std::string line = statLine(name);  // the name views the line
    auto stat = parseProcessStat(line);
    ASSERT_TRUE(stat) << name;
    EXPECT_EQ(stat->name, name);
    EXPECT_EQ(stat->state, 'S');
    EXPECT_EQ(stat->parentPID, 17);
    EXPECT_EQ(stat->userTicks, 31u);
    EXPECT_EQ(stat->systemTicks, 7u);
    EXPECT_EQ(stat->childUserTicks, 5u);
    EXPECT_EQ(stat->childSystemTicks, 3u);
    EXPECT_EQ(stat->startTicks, 98765u);
  }
}

TEST(ProcessFiles, MalformedStatIsRefused) {
  // In turn: no text, a name without parentheses, too few fields, a state of two letters, and a
  // parent that is not a number in a line otherwise complete up to the start time.
  for (std::string_view text : {""sv, "4242 bash S 1"sv, "4242 (bash) S 1 2 3"sv, "4242 (bash) SS 17 1"sv,
                                "4242 (bash) S x 4242 4242 0 -1 0 0 0 0 0 31 7 0 0 20 0 1 0 98765\n"sv}) {
    EXPECT_FALSE(parseProcessStat(text)) << text;
  }
}

TEST(ProcessFiles, StatusGivesEffectiveUserAndPrivateMemory) {
  // Real user 1000 but effective user 0, so taking the first number of the Uid line instead of the
  // second shows. Of the 9000 kB resident only the 6000 of RssAnon count as private.
  constexpr auto text =
      "Name:\tweb\\nserver\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4242\nPid:\t4242\nPPid:\t17\n"
      "Uid:\t1000\t0\t0\t0\nGid:\t1000\t1000\t1000\t1000\nVmRSS:\t   9000 kB\nRssAnon:\t    6000 kB\n"
      "RssFile:\t    3000 kB\nVmSwap:\t     250 kB\nThreads:\t1\n"sv;
  auto status = parseProcessStatus(text);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->effectiveUID, 0u);
  EXPECT_EQ(status->anonymousBytes, 6000u * 1024);
  EXPECT_EQ(status->swapBytes, 250u * 1024);

  // Kernel threads have no memory lines.
  auto thread = parseProcessStatus("Name:\tkworker/0:1\nUid:\t0\t0\t0\t0\nThreads:\t1\n");
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->anonymousBytes, 0u);
  EXPECT_EQ(thread->swapBytes, 0u);

  // Missing memory lines count as zero, but a user that can't be told is an error: here the Uid
  // line stops before the effective user, below it is absent.
  EXPECT_FALSE(parseProcessStatus("Name:\tx\nUid:\t1000\n"));
  EXPECT_FALSE(parseProcessStatus("Name:\tx\n"));
}

TEST(ProcessFiles, StatmGivesPrivateResidentPages) {
  // size resident shared text lib data dirty: 1500 - 600 private pages.
  auto statm = parseProcessStatm("250000 1500 600 40 0 9000 0\n");
  ASSERT_TRUE(statm);
  EXPECT_EQ(statm->anonymousPages(), 900u);
  EXPECT_EQ(parseProcessStatm("0 0 0 0 0 0 0\n")->anonymousPages(), 0u);  // a kernel thread
  // More shared than resident pages: 5 - 9 must give 0, not wrap round to a huge unsigned count.
  EXPECT_EQ(parseProcessStatm("10 5 9 0 0 0 0\n")->anonymousPages(), 0u) << "never below zero";
  for (auto bad : {"", "250000 1500\n", "250000 x 600\n", "-1 2 3\n"}) EXPECT_FALSE(parseProcessStatm(bad)) << bad;
}

TEST(ProcessFiles, SmapsRollupGivesProportionalAnonymousMemory) {
  // Read from real files: a forked child whose 8 MiB region its parent
  // shares, one with swapped pages, and a kernel older than Pss_Anon.
  const auto fixture = [](const char* name) {
    return testing::TestFolder::read(testing::fixtures / "smaps-rollup" / name);
  };
  auto forked = parseSmapsRollup(fixture("forked-child"));
  ASSERT_TRUE(forked);
  EXPECT_EQ(forked->anonymousBytes, 8004u * 1024) << "Pss_Anon, not Anonymous (15100 kB) nor Pss (8773 kB)";
  EXPECT_EQ(forked->footprintBytes(), 8004u * 1024);
  auto swapped = parseSmapsRollup(fixture("swapped"));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->swapBytes, 32768u * 1024) << "SwapPss, not Swap";
  // The footprint is private memory plus swap: 197604 + 32768 = 230372 kB.
  EXPECT_EQ(swapped->footprintBytes(), (197604u + 32768u) * 1024);
  // Without a Pss_Anon line the text is refused; no other line stands in for it.
  EXPECT_FALSE(parseSmapsRollup(fixture("before-5.8")));

  EXPECT_EQ(parseSmapsRollup("Pss_Anon:  4 kB\n")->footprintBytes(), 4096u) << "no SwapPss line counts 0";
  // The fourth text overflows: 18014398509481984 is 2^54, and times 1024 that is 2^64, one more
  // than 64 bits hold.
  for (auto bad : {""sv, "Pss_Anon: x kB\nSwapPss: 0 kB\n"sv, "Pss_Anon: 4 kB\nSwapPss: kB\n"sv,
                   "Pss_Anon: 18014398509481984 kB\n"sv, "Pss: 4 kB\nSwapPss: 0 kB\n"sv})
    EXPECT_FALSE(parseSmapsRollup(bad)) << bad;
}

TEST(ProcessFiles, IOGivesStorageBytes) {
  auto io = parseProcessIO(
      "rchar: 900\nwchar: 800\nsyscr: 7\nsyscw: 6\nread_bytes: 4096\nwrite_bytes: 8192\ncancelled_write_bytes: 0\n");
  ASSERT_TRUE(io);
  EXPECT_EQ(io->readBytes, 4096u);
  EXPECT_EQ(io->writeBytes, 8192u);
  // Both byte counts are required; one alone is no result.
  EXPECT_FALSE(parseProcessIO("rchar: 900\nread_bytes: 4096\n"));
  EXPECT_FALSE(parseProcessIO("read_bytes: x\nwrite_bytes: 1\n"));
}

TEST(ProcessFiles, ArgumentsAndLinks) {
  EXPECT_EQ(firstArgument("/usr/bin/python3\0script.py\0"sv), "/usr/bin/python3");
  EXPECT_EQ(firstArgument(""), "");
  EXPECT_EQ(executableTarget("/usr/lib/firefox/firefox (deleted)"), "/usr/lib/firefox/firefox");
  EXPECT_EQ(executableTarget("/usr/bin/bash"), "/usr/bin/bash");
}

TEST(ProcessFiles, FolderListsAndReadsProcesses) {
  const testing::TestFolder scratch;
  const auto root = scratch.path();
  // Only "12" and "7" are process folders: 0 is no process, "012" has a leading zero and "3x" ends
  // in a letter.
  for (const char* entry : {"12", "7", "self", "sys", "0", "012", "3x"}) std::filesystem::create_directories(root / entry);
  std::ofstream(root / "12" / "stat") << statLine("a)b");
  std::ofstream(root / "12" / "big") << std::string(10000, 'x');
  // The link's target need not exist, since readLink gives the link's text as it stands, mark
  // included; taking off " (deleted)" is left to executableTarget.
  std::filesystem::create_symlink("/usr/bin/thing (deleted)", root / "12" / "exe");

  auto folder = ProcessFolder::open(root);
  ASSERT_TRUE(folder);
  std::vector<pid_t> pids;
  ASSERT_TRUE(folder->listProcesses(pids));
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(pids, (std::vector<pid_t>{7, 12}));

  std::string buffer;
  auto stat = folder->read(12, "stat", buffer);
  ASSERT_TRUE(stat);
  // The same buffer is handed to each read, so this result is used up before the next one.
  EXPECT_EQ(parseProcessStat(*stat)->name, "a)b"sv);
  auto big = folder->read(12, "big", buffer);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), 10000u);
  // Process 7 has a folder but no stat file.
  EXPECT_EQ(folder->read(7, "stat", buffer).error(), ENOENT);
  EXPECT_EQ(folder->readLink(12, "exe"), "/usr/bin/thing (deleted)");

  // The start-time reader shares the stat parser.
  EXPECT_EQ(processStartTicks(12, {.proc = root}), 98765u);

  EXPECT_EQ(ProcessFolder::open(root / "absent").error(),
            PlatformError::fromErrno((root / "absent").string(), ENOENT));  // names the folder it tried
}

}  // namespace process_files_tests
}  // namespace ombrelith::platform
