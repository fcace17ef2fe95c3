/*
 * Works out how much of a process a connected client may see, following the hidepid and gid
 * options of the system's /proc mount. connectionViewer takes the client's ids from its socket,
 * readProcMountRule takes the rule from a mount table, and parseStatusCredentials takes a
 * process's ids from its status text; `visibility` weighs the three together. Nothing here keeps
 * state between calls.
 */
#include "OmbrelithHelper/HiddenProcesses.h"

#include <spdlog/logger.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::helper {

namespace {

// Empty pieces between separators are kept, but a trailing separator adds none: "a,,b," gives "a",
// "" and "b". The pieces point into `text`, which must outlive them.
std::vector<std::string_view> splitOn(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    auto end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pieces;
}

template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x", an empty text and a value too large for the type are
  // each refused rather than cut short.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<HidePid> hidePidOption(std::string_view value) {
  if (value == "off" || value == "0") return HidePid::off;
  if (value == "noaccess" || value == "1") return HidePid::noAccess;
  if (value == "invisible" || value == "2") return HidePid::invisible;
  if (value == "ptraceable" || value == "4") return HidePid::ptraceable;
  return std::nullopt;
}

// The three ids after a status line's label: real, effective, saved.
std::optional<std::array<std::uint32_t, 3>> threeIds(std::string_view line) {
  std::array<std::uint32_t, 3> ids{};
  std::size_t found = 0;
  for (auto piece : splitOn(line, '\t')) {
    // A line such as "\t1000\t1000\t1000\t1000" begins with a tab, which yields an empty first
    // piece. The fourth id is left unread.
    if (piece.empty()) continue;
    if (found == 3) break;
    auto id = wholeNumber<std::uint32_t>(piece);
    if (!id) return std::nullopt;
    ids[found++] = *id;
  }
  if (found != 3) return std::nullopt;
  return ids;
}

}  // namespace

std::expected<ProcessViewer, std::string> connectionViewer(int connection) {
  ucred cred{};
  socklen_t length = sizeof(cred);
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
    return std::unexpected(std::string("SO_PEERCRED failed: ") + std::strerror(errno));
  ProcessViewer viewer{cred.uid, cred.gid, {}};
  std::vector<gid_t> groups(64);
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The call overwrites `length`, on ERANGE with the size the kernel needs, so it is set anew
    // each turn. A client in 100 groups fails at 64 entries and then fits in max(100, 128) = 128.
    length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
      groups.resize(length / sizeof(gid_t));
      viewer.groups = std::move(groups);
      return viewer;
    }
    if (errno != ERANGE) break;
    groups.resize(std::max<std::size_t>(length / sizeof(gid_t), groups.size() * 2));
  }
  return std::unexpected(std::string("SO_PEERGROUPS failed: ") + std::strerror(errno));
}

ProcMountRule parseProcMountRule(std::string_view mounts, std::string_view mountPoint) {
  ProcMountRule rule;
  for (auto line : splitOn(mounts, '\n')) {
    auto fields = splitOn(line, ' ');
    if (fields.size() < 4 || fields[1] != mountPoint || fields[2] != "proc") continue;
    // Built afresh for each matching line, and the last one wins: a later mount on the same point
    // covers the earlier one, whose options must not linger.
    ProcMountRule found;
    for (auto option : splitOn(fields[3], ',')) {
      if (option.starts_with("hidepid=")) {
        found.hidePid = hidePidOption(option.substr(8)).value_or(HidePid::off);
      } else if (option.starts_with("gid=")) {
        found.gid = wholeNumber<gid_t>(option.substr(4));
      }
    }
    rule = found;
  }
  return rule;
}

ProcMountRule readProcMountRule(const std::filesystem::path& proc, std::string_view mountPoint) {
  // The helper's own /proc tells nothing of the users': its unit gives it a
  // mount namespace of its own. Process 1 is in the system's.
  constexpr std::size_t tableLimit = 4 << 20;
  auto table = core::readFile(proc / "1" / "mounts", tableLimit);
  if (!table) {
    core::logger("helper", "helper")
        ->warn("The system's mount table ({}) cannot be read: {}; hiding processes by the helper's own",
               (proc / "1" / "mounts").native(), table.error().message());
    table = core::readFile(proc / "self" / "mounts", tableLimit);
  }
  return table ? parseProcMountRule(*table, mountPoint) : ProcMountRule{};
}

// Fills in only the six ids, and gives nothing if either line is absent. `visibility` also reads
// hasAddressSpace and dumpable, which have to be set apart from this.
std::optional<ProcessCredentials> parseStatusCredentials(std::string_view status) {
  std::optional<std::array<std::uint32_t, 3>> uids, gids;
  for (auto line : splitOn(status, '\n')) {
    if (line.starts_with("Uid:")) uids = threeIds(line.substr(4));
    if (line.starts_with("Gid:")) gids = threeIds(line.substr(4));
  }
  if (!uids || !gids) return std::nullopt;
  ProcessCredentials credentials;
  credentials.uid = (*uids)[0];
  credentials.euid = (*uids)[1];
  credentials.suid = (*uids)[2];
  credentials.gid = (*gids)[0];
  credentials.egid = (*gids)[1];
  credentials.sgid = (*gids)[2];
  return credentials;
}

ProcessVisibility visibility(const ProcMountRule& rule, const ProcessViewer& viewer,
                             const ProcessCredentials& process) {
  if (rule.hidePid == HidePid::off || viewer.uid == 0) return ProcessVisibility::whole;
  // The kernel lets the mount's group past every mode but ptraceable.
  if (rule.hidePid != HidePid::ptraceable && rule.gid &&
      (viewer.gid == *rule.gid || std::ranges::find(viewer.groups, *rule.gid) != viewer.groups.end()))
    return ProcessVisibility::whole;
  // All six ids must match, as in the kernel's own ptrace check: a process of uid 1000 whose saved
  // uid is 0 is not the viewer's own. Supplementary groups do not count here.
  const bool ownIds = process.uid == viewer.uid && process.euid == viewer.uid && process.suid == viewer.uid &&
                      process.gid == viewer.gid && process.egid == viewer.gid && process.sgid == viewer.gid;
  if (ownIds && (!process.hasAddressSpace || process.dumpable)) return ProcessVisibility::whole;
  // Under noaccess the pid directories are still listed and only their contents are closed, so the
  // pid itself may be told.
  return rule.hidePid == HidePid::noAccess ? ProcessVisibility::pidOnly : ProcessVisibility::hidden;
}

bool mayView(const ProcMountRule& rule, const ProcessViewer& viewer, const ProcessCredentials& process) {
  return visibility(rule, viewer, process) == ProcessVisibility::whole;
}

}  // namespace ombrelith::helper
