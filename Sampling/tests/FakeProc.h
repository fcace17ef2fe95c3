/*
 * Writes process folders as plain files, so that code reading /proc can be pointed at root()
 * instead of the real system. The constructor writes the system-wide stat file, add() writes
 * everything for one process, and writeStat() then moves its counters while the other files stay
 * as they were. A FakeProcess is only turned into text: changing one has no effect on the files
 * until it is passed in again. add() has to come before writeStat(), because only add() creates
 * the process's folder.
 */
#pragma once

// A fake /proc in a temporary folder: the boot time in "stat" and, for each
// process, the stat, status, io, cmdline and exe files a process pass reads,
// shaped as the kernel writes them. Used by the process sampler's tests and
// its benchmark.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <sys/types.h>
#include <unistd.h>

#include "Testing/TestFolder.h"
namespace ombrelith::testing {

// Times are in clock ticks, memory in kB and disk traffic in bytes, the units the files themselves
// use. The pid also names the folder, so each process needs its own.
struct FakeProcess {
  pid_t pid = 0;
  std::string comm;  // raw bytes, as the kernel keeps them (at most 15)
  char state = 'S';
  pid_t parentPID = 1;
  std::uint32_t uid = 1000;
  std::uint64_t userTicks = 0;
  std::uint64_t systemTicks = 0;
  std::uint64_t childUserTicks = 0;  // cutime and cstime: its reaped children's
  std::uint64_t childSystemTicks = 0;
  // Counted from boot. At the usual 100 ticks a second, 1000 means 10 seconds after boot, or
  // 1'700'000'010 with the default boot time.
  std::uint64_t startTicks = 1000;
  std::uint64_t anonymousKB = 0;  // RssAnon; kernel threads have no memory lines
  std::uint64_t swapKB = 0;
  // Only removes the memory lines from the status file. The command line and the exe link still
  // follow their own fields.
  bool kernelThread = false;
  std::uint64_t readBytes = 0;
  std::uint64_t writeBytes = 0;
  std::optional<std::string> exe;  // the link's target; absent: no link
  std::string cmdline;             // arguments separated (and ended) by zero bytes
};

class FakeProc {
 public:
  explicit FakeProc(std::uint64_t bootTime = 1'700'000'000) {
    std::filesystem::create_directories(proc());
    write(proc() / "stat", "cpu  1 2 3 4 5 6 7 0 0 0\nintr 0\nctxt 0\nbtime " + std::to_string(bootTime) +
                               "\nprocesses 1\n");
  }
  FakeProc(const FakeProc&) = delete;
  FakeProc& operator=(const FakeProc&) = delete;

  // The folder that contains "proc", not "proc" itself, so it can stand for the root of a file
  // system.
  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path proc() const { return folder_ / "proc"; }
  std::filesystem::path folder(pid_t pid) const { return proc() / std::to_string(pid); }

  // Adding the same pid again overwrites each file and replaces the link.
  void add(const FakeProcess& p) {
    auto dir = folder(p.pid);
    std::filesystem::create_directories(dir);
    writeStat(p);
    write(dir / "status", status(p));
    // The rchar and wchar figures are deliberately 100 and 50 above the disk figures. With
    // readBytes 4096, rchar is 4196 and read_bytes 4096, so a reader that picks the wrong line
    // gives a visibly different number.
    write(dir / "io", "rchar: " + std::to_string(p.readBytes + 100) + "\nwchar: " + std::to_string(p.writeBytes + 50) +
                          "\nsyscr: 12\nsyscw: 7\nread_bytes: " + std::to_string(p.readBytes) +
                          "\nwrite_bytes: " + std::to_string(p.writeBytes) + "\ncancelled_write_bytes: 0\n");
    write(dir / "cmdline", p.cmdline);
    std::error_code ec;
    // Creating a link fails if the name is taken, so the old one goes first, which also clears it
    // when the process no longer has an exe. With the error code, a missing link is not an
    // exception.
    std::filesystem::remove(dir / "exe", ec);
    // The link only stores the text of its target, so the program it names does not have to exist.
    if (p.exe) std::filesystem::create_symlink(*p.exe, dir / "exe");
  }

  // Rewrites only the stat file (new counters, a new name, a new start).
  void writeStat(const FakeProcess& p) {
    // The name goes in unescaped, and since it may hold spaces or a closing parenthesis, a reader
    // has to look for the last ")" and count fields from there. Position carries the meaning: the
    // four tick counters must stay fields 14 to 17 and the start time field 22, so filler numbers
    // can be changed but not added or removed.
    write(folder(p.pid) / "stat",
          std::to_string(p.pid) + " (" + p.comm + ") " + p.state + " " + std::to_string(p.parentPID) + " " +
              std::to_string(p.pid) + " " + std::to_string(p.pid) + " 0 -1 4194560 2173 0 12 0 " +
              std::to_string(p.userTicks) + " " + std::to_string(p.systemTicks) + " " +
              std::to_string(p.childUserTicks) + " " + std::to_string(p.childSystemTicks) + " 20 0 1 0 " +
              std::to_string(p.startTicks) +
              " 22310912 1187 18446744073709551615 94411 94412 140729 0 0 0 65536 3686404 1266761467 0 0 0 17 3 0 0 0 "
              "0 0 94413 94414 94415 140730 140731 140731 140732 0\n");
  }

  static void write(const std::filesystem::path& file, const std::string& contents) {
    // The stream is a temporary that closes at the end of the statement, so the contents can be
    // read once this returns. Zero bytes in a command line are kept, because the string is written
    // by its length.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
  }

 private:
  // Only the name, the ids and two memory figures follow the process; everything else is fixed
  // filler. The state line always says sleeping, and the state field goes only into the stat file.
  static std::string status(const FakeProcess& p) {
    std::string uid = std::to_string(p.uid);
    std::string text = "Name:\t" + escaped(p.comm) +
                       "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t" + std::to_string(p.pid) +
                       "\nNgid:\t0\nPid:\t" + std::to_string(p.pid) + "\nPPid:\t" + std::to_string(p.parentPID) +
                       "\nTracerPid:\t0\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\nGid:\t" + uid +
                       "\t" + uid + "\t" + uid + "\t" + uid + "\nFDSize:\t64\nGroups:\t4 24 27 " + uid +
                       " \nNStgid:\t" + std::to_string(p.pid) + "\nNSpid:\t" + std::to_string(p.pid) +
                       "\nNSpgid:\t" + std::to_string(p.pid) + "\nNSsid:\t" + std::to_string(p.pid) + "\n";
    // RssAnon and VmSwap are the two lines that vary here. VmRSS stays at 12740 kB whatever they
    // say, so the memory figures don't add up.
    if (!p.kernelThread) {
      std::string anon = std::to_string(p.anonymousKB), swap = std::to_string(p.swapKB);
      text += "VmPeak:\t  236464 kB\nVmSize:\t  236464 kB\nVmLck:\t       0 kB\nVmPin:\t       0 kB\nVmHWM:\t   "
              "12740 kB\nVmRSS:\t   12740 kB\nRssAnon:\t    " + anon +
              " kB\nRssFile:\t    5556 kB\nRssShmem:\t       0 kB\nVmData:\t    7444 kB\nVmStk:\t     132 kB\n"
              "VmExe:\t     888 kB\nVmLib:\t    2244 kB\nVmPTE:\t      84 kB\nVmSwap:\t    " + swap +
              " kB\nHugetlbPages:\t       0 kB\nCoreDumping:\t0\nTHP_enabled:\t1\n";
    }
    text += "Threads:\t1\nSigQ:\t0/63448\nSigPnd:\t0000000000000000\nShdPnd:\t0000000000000000\n"
            "SigBlk:\t0000000000010000\nSigIgn:\t0000000000380004\nSigCgt:\t000000004b817efb\n"
            "CapInh:\t0000000000000000\nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n"
            "CapBnd:\t000001ffffffffff\nCapAmb:\t0000000000000000\nNoNewPrivs:\t0\nSeccomp:\t0\n"
            "Seccomp_filters:\t0\nSpeculation_Store_Bypass:\tthread vulnerable\n"
            "SpeculationIndirectBranch:\tconditional enabled\nCpus_allowed:\tff\nCpus_allowed_list:\t0-7\n"
            "Mems_allowed:\t00000001\nMems_allowed_list:\t0\nvoluntary_ctxt_switches:\t1536\n"
            "nonvoluntary_ctxt_switches:\t12\n";
    return text;
  }

  // The status file writes a name's newline and backslash as escapes.
  static std::string escaped(const std::string& name) {
    std::string out;
    // The backslash has to be escaped too, or a name holding a backslash and an "n" would look the
    // same as one holding a newline. A name of "a", newline, "b" comes out as four characters.
    for (char c : name) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\\') {
        out += "\\\\";
      } else {
        out += c;
      }
    }
    return out;
  }

  TestFolder folder_;
};

}  // namespace ombrelith::testing
