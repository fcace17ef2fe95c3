/*
 * Fetches authentication messages from the systemd journal by running journalctl, and tells
 * whether this user may read the system's entries at all. Building the command is kept apart from
 * running it, so its arguments can be examined without starting a process.
 */
#include "Platform/AuthJournal.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/ChildProcess.h"

namespace ombrelith::platform {

namespace {

// A zero return with a null result means that no such group exists, so both are tested. The group
// id is copied out before the buffer that backs the entry goes away.
std::optional<gid_t> groupNamed(const char* name) {
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(16 << 10);
  if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return found->gr_gid;
}

}  // namespace

bool mayReadSystemJournal() {
  if (::geteuid() == 0) return true;
  // The first call asks for the count alone. The extra element keeps the size above zero, since a
  // size of 0 would make the second call count again instead of filling the list.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
  // The effective group need not be among the supplementary ones.
  groups.push_back(::getegid());
  for (const char* name : {"systemd-journal", "adm"})
    if (const auto gid = groupNamed(name); gid && std::ranges::find(groups, *gid) != groups.end()) return true;
  return false;
}

// The "@" marks both times as seconds since the Unix epoch.
JournalCommand authJournalCommand(std::int64_t fromSeconds, std::int64_t toSeconds) {
  return {"/usr/bin/journalctl",
          {"--output=json", "--no-pager", "--quiet", "--since=@" + std::to_string(fromSeconds),
           "--until=@" + std::to_string(toSeconds),
           "--output-fields=MESSAGE,SYSLOG_IDENTIFIER,_PID,_UID,_EXE,_COMM,_SYSTEMD_UNIT",
           // auth and authpriv; two matches of one field are either one.
           "SYSLOG_FACILITY=4", "SYSLOG_FACILITY=10"}};
}

std::optional<std::string> runJournalCommand(const JournalCommand& command, std::chrono::seconds timeout) {
  ChildRequest request;
  request.path = command.path;
  request.arguments = command.arguments;
  request.timeout = timeout;
  request.outputLimit = authJournalOutputLimit;
  auto result = runChild(request);
  // Output that was cut short is dropped as a whole, so a caller cannot mistake part of a listing
  // for all of it.
  if (!result || result->timedOut || result->outputTooLarge || result->ending != ChildResult::Ending::exited ||
      result->exitCode != 0)
    return std::nullopt;
  return std::move(result->output);
}

}  // namespace ombrelith::platform
