#pragma once

// The kernel's rule for hiding processes from other users (the hidepid and
// gid options of the /proc mount), applied to the helper's answers: the
// helper reads every process as root, and a client is told only of the
// processes its user could see in /proc itself.
//
// The rule is the one of the /proc that the system's users see: the helper
// runs in a mount namespace of its own, whose /proc may be mounted without
// the options, so it reads the mount table of process 1 (see
// readProcMountRule).
//
// With hidepid set, a user may inspect a process when they are root or in
// the mount's gid group (not for hidepid=ptraceable, where the kernel
// ignores the group), or when the kernel would let them trace it: the
// process's real, effective and saved user and group ids are all the
// user's own, and it is dumpable (a process that made itself undumpable, or
// that changed its ids, is hidden from its user too). A process the user may
// not inspect is left out (invisible, ptraceable) or, with noaccess, shown
// as /proc lists it: its pid and owner, nothing else. The client's
// capabilities are not looked at: a non-root client with CAP_SYS_PTRACE sees
// less here than in /proc.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::helper {

// Who asks: the user and groups of the client's connection.
struct ProcessViewer {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary
};

// The credentials of the process at the other end of `connection`
// (SO_PEERCRED, SO_PEERGROUPS); the error says what failed.
std::expected<ProcessViewer, std::string> connectionViewer(int connection);

enum class HidePid { off = 0, noAccess = 1, invisible = 2, ptraceable = 4 };

struct ProcMountRule {
  HidePid hidePid = HidePid::off;
  std::optional<gid_t> gid;  // members of this group see every process
  friend bool operator==(const ProcMountRule&, const ProcMountRule&) = default;
};

// The rule of the proc mount at `mountPoint` in the text of a mounts table
// (/proc/<pid>/mounts; options as names, "hidepid=invisible", or numbers,
// "hidepid=2"); the last such mount wins, as it hides the ones before. No
// proc mount there, or an option it cannot read: off.
ProcMountRule parseProcMountRule(std::string_view mounts, std::string_view mountPoint = "/proc");
// The rule of the system's /proc: from the mount table of process 1 under
// `proc` (the system's mount namespace, whatever the helper's own is), or,
// where that table cannot be read, from the helper's own (logged).
ProcMountRule readProcMountRule(const std::filesystem::path& proc = "/proc", std::string_view mountPoint = "/proc");

struct ProcessCredentials {
  uid_t uid = 0, euid = 0, suid = 0;
  gid_t gid = 0, egid = 0, sgid = 0;
  bool dumpable = true;
  bool hasAddressSpace = true;
};

// The real, effective and saved ids of a /proc status text (its Uid and Gid
// lines); absent when either line is missing or malformed.
std::optional<ProcessCredentials> parseStatusCredentials(std::string_view status);

// How much of a process `viewer` is told: all of it, only its pid and
// owner (hidepid=noaccess), or nothing.
enum class ProcessVisibility { whole, pidOnly, hidden };
ProcessVisibility visibility(const ProcMountRule& rule, const ProcessViewer& viewer, const ProcessCredentials& process);
// Whether `viewer` sees the whole of the process.
bool mayView(const ProcMountRule& rule, const ProcessViewer& viewer, const ProcessCredentials& process);

}  // namespace ombrelith::helper
