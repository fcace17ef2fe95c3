// One process named alike by the app's /proc sampler and by the helper's task
// reader, which knows a process's command name from the kernel's record and
// reads the rest from /proc through the same rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "FakeProc.h"
#include "Platform/ProcessFiles.h"
#include "Sampling/ProcessNaming.h"
#include "Sampling/ProcessSampler.h"

namespace ombrelith::sampling {
namespace process_naming_tests {

using ombrelith::testing::FakeProc;
using ombrelith::testing::FakeProcess;

// Holds both naming paths to one literal answer per row, so they agree because each equals the
// expected value. The rows all go into a single fake /proc, which one sampler pass reads whole.
// The loop then finds each row's reading by pid and names the same pid again through nameProcess,
// so every row needs a pid of its own.
TEST(ProcessNaming, TheSamplerAndTheTaskReaderNameAProcessAlike) {
  struct Case {
    const char* what;
    // The command lines hold NUL bytes, so each literal comes with its length: "-bash\0" is 6,
    // five characters and the NUL. Without the count the text would end at the first NUL and lose
    // later arguments.
    FakeProcess process;
    // Goes to nameProcess alone; the sampler has to find the name in the fake /proc.
    std::string recordName;  // the name the kernel's record carries, as the stat line shows it
    // Path first, then name. "very-long-scrip" fills the kernel's 15 bytes and python3.11 does not
    // begin with it, but the first argument's last component does, which gives
    // "very-long-script-name".
    ProcessNaming named;
  } cases[] = {
      {"plain",
       {.pid = 10, .comm = "bash", .exe = "/usr/bin/bash", .cmdline = {"-bash\0", 6}},
       "bash",
       {"/usr/bin/bash", "bash"}},
      {"a cut name rebuilt from the executable",
       {.pid = 11,
        .comm = "gnome-shell-cal",
        .exe = "/usr/libexec/gnome-shell-calendar-server",
        .cmdline = {"/usr/libexec/gnome-shell-calendar-server\0", 41}},
       "gnome-shell-cal",
       {"/usr/libexec/gnome-shell-calendar-server", "gnome-shell-calendar-server"}},
      {"a cut name rebuilt from the first argument",
       {.pid = 12,
        .comm = "very-long-scrip",
        .exe = "/usr/bin/python3.11",
        .cmdline = {"/opt/tools/very-long-script-name\0--x\0", 37}},
       "very-long-scrip",
       {"/usr/bin/python3.11", "very-long-script-name"}},
      {"a name of 15 bytes nothing extends",
       {.pid = 13, .comm = "averyveryverylo", .exe = "/usr/bin/other", .cmdline = {"other\0", 6}},
       "averyveryverylo",
       {"/usr/bin/other", "averyveryverylo"}},
      {"no link: the path from an absolute first argument",
       {.pid = 14, .comm = "sshd", .cmdline = {"/usr/sbin/sshd\0-D\0", 18}},
       "sshd",
       {"/usr/sbin/sshd", "sshd"}},
      {"no link and a relative first argument",
       {.pid = 15, .comm = "sshd", .cmdline = {"sshd: alice\0", 12}},
       "sshd",
       {std::nullopt, "sshd"}},
      {"a deleted executable",
       {.pid = 16, .comm = "app", .exe = "/usr/bin/app (deleted)", .cmdline = {"app\0", 4}},
       "app",
       {"/usr/bin/app", "app"}},
      {"a kernel thread, whose stat line and record carry its whole name",
       {.pid = 17, .comm = "kworker/0:1-events_unbound", .parentPID = 2, .uid = 0, .kernelThread = true},
       "kworker/0:1-events_unbound",
       {std::nullopt, "kworker/0:1-events_unbound"}},
      {"a name that is not UTF-8",
       {.pid = 18, .comm = "bad\xff", .exe = "/usr/bin/bad", .cmdline = {"bad\0", 4}},
       "bad\xff",
       {"/usr/bin/bad", "bad\xEF\xBF\xBD"}},
  };
  FakeProc proc;
  for (const auto& c : cases) proc.add(c.process);
  ProcessSampler sampler({.proc = proc.proc()});
  auto sampled = sampler.sample();
  ASSERT_TRUE(sampled);
  auto folder = platform::ProcessFolder::open(proc.proc());
  ASSERT_TRUE(folder);
  std::string scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reading = std::ranges::find(*sampled, c.process.pid, &core::ProcessReading::pid);
    // Ends the whole test, not just this row, since the next line dereferences the iterator.
    ASSERT_NE(reading, sampled->end());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((ProcessNaming{reading->executablePath, reading->name}), c.named);
    EXPECT_EQ(nameProcess(*folder, c.process.pid, c.recordName, scratch), c.named);
  }
}

}  // namespace process_naming_tests
}  // namespace ombrelith::sampling
