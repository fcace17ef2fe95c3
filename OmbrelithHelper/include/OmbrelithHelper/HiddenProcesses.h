#pragma once

// The kernel's rule for hiding processes from other users (the hidepid and
// gid options of the /proc mount), applied to the helper's answers: the
// helper reads every process as root, and a client is told only of the
// processes its user could see in /proc itself.
//
// With hidepid set, a user sees a process when they are root or in the
// mount's gid group, or when the kernel would let them inspect it: the
// process's real, effective and saved user and group ids are all the
// user's own, and it is dumpable (a process that made itself undumpable, or
// that changed its ids, is hidden from its user too). The client's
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

// The rule of the proc mount at `mountPoint` in the text of /proc/self/mounts
// (options as names, "hidepid=invisible", or numbers, "hidepid=2"); the last
// such mount wins, as it hides the ones before. No proc mount there, or an
// option it cannot read: off.
ProcMountRule parseProcMountRule(std::string_view mounts, std::string_view mountPoint = "/proc");
ProcMountRule readProcMountRule(const std::filesystem::path& mounts = "/proc/self/mounts",
                                std::string_view mountPoint = "/proc");

struct ProcessCredentials {
  uid_t uid = 0, euid = 0, suid = 0;
  gid_t gid = 0, egid = 0, sgid = 0;
  bool dumpable = true;
  bool hasAddressSpace = true;
};

// The real, effective and saved ids of a /proc status text (its Uid and Gid
// lines); absent when either line is missing or malformed.
std::optional<ProcessCredentials> parseStatusCredentials(std::string_view status);

bool mayView(const ProcMountRule& rule, const ProcessViewer& viewer, const ProcessCredentials& process);

}  // namespace ombrelith::helper
