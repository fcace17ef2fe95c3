/*
 * Collects what can be shown about one process, groups the connections of several, and turns
 * addresses into host names. The details start from the identity, then read descriptors and
 * threads; the first error among those two decides whether the process counts as readable and
 * whether its command line is read at all. Host names are looked up only while a permission
 * callback agrees.
 */
#include "Projects/ProcessDetailsSource.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "Core/Foundation/Localized.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/SystemName.h"
#include "Platform/ProcessFiles.h"

namespace ombrelith::projects {

// A preference that was never set counts as off.
bool ReverseDNS::isAllowed() { return core::Preferences::standard().boolean(defaultsKey).value_or(false); }

std::optional<std::string> ReverseDNS::name(const std::string& address) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  // Both pointers view the same zeroed storage. inet_pton fills in only the address, so the family
  // and length are set once it is known which form parsed.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    length = sizeof(sockaddr_in);
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    length = sizeof(sockaddr_in6);
  } else {
    return std::nullopt;
  }
  char host[1025] = {};
  // NI_NAMEREQD makes an address without a name fail instead of coming back as numeric text. The
  // call blocks until the resolver answers or gives up.
  int result = ::getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (result != 0) {
    core::logger("projects", "reverse-dns")->debug("No name for an address: {}", result);
    return std::nullopt;
  }
  std::string name(host);
  // A name from DNS can hold arbitrary bytes, so one that is not valid UTF-8 is treated as no
  // name.
  if (name.empty() || !platform::isValidUTF8(name)) return std::nullopt;
  return name;
}

std::string LiveProcessDetailsSource::unreadableReason(const std::string& name, std::uint32_t uid,
                                                       const std::optional<std::string>& user, int error) {
  const auto& strings = core::StringsCatalog::forModule("Projects");
  // Only these two codes mean missing permission, where the helper is worth naming; other codes
  // are reported by number.
  if (error == EACCES || error == EPERM) {
    if (user)
      // Process inspector. The arguments are a process name and a Unix user name, e.g. root.
      return core::localizedIn(strings,
                               "“%@” runs as %@. Its open files, sockets, and command line need the privileged helper.",
                               name, *user);
    // Process inspector. The arguments are a process name and a numeric Unix user ID.
    return core::localizedIn(
        strings, "“%@” runs as uid %llu. Its open files, sockets, and command line need the privileged helper.", name,
        static_cast<std::uint64_t>(uid));
  }
  // Process inspector. The arguments are the system's name, a process name and a numeric POSIX error code.
  return core::localizedIn(strings, "%@ didn't return “%@”'s files and sockets (error %lld).", core::systemName(), name,
                           static_cast<std::int64_t>(error));
}

// Returns nothing only for a negative pid, a process without an identity, or one that ended during
// the reading. A process that refuses access still gives partial details together with a reason.
std::optional<ProcessDetails> LiveProcessDetailsSource::details(std::int32_t pid) {
  if (pid < 0) return std::nullopt;
  auto identity = inspector_.identity(pid);
  if (!identity) return std::nullopt;
  ProcessDetails details;
  details.pid = pid;
  details.name = identity->name;
  details.uid = identity->uid;
  details.startedAt = identity->startedAt;
  details.user = ProcessInspector::userName(identity->uid);
  details.parentChain = inspector_.parentChain(pid, identity->parentPID);
  auto descriptors = inspector_.descriptors(pid);
  auto threads = inspector_.threadCount(pid);
  std::optional<int> error;
  // The descriptor error takes precedence; a thread error counts only when the descriptors were
  // read.
  if (!descriptors)
    error = descriptors.error();
  else if (!threads)
    error = threads.error();
  // An empty error compares unequal to ESRCH, so a successful reading passes on.
  if (error == ESRCH) return std::nullopt;  // ended meanwhile
  details.isReadable = !error;
  if (error) core::logger("projects", "inspector")->debug("PID {} is not readable: {}", pid, *error);
  // Tested apart from isReadable: if only the thread count failed, the files and sockets are still
  // kept, although the arguments and working directory are skipped.
  if (descriptors) {
    details.openFiles = std::move(descriptors->openFiles);
    details.sockets = std::move(descriptors->sockets);
    details.unixSocketCount = descriptors->unixSockets;
    details.otherDescriptorCount = descriptors->other;
    details.otherDescriptors = std::move(descriptors->others);
  }
  if (auto usage = inspector_.usage(pid)) {
    details.footprintBytes = usage->footprintBytes;
    details.cpuTime = usage->cpuTime;
  }
  details.executablePath = inspector_.executablePath(pid);
  if (details.isReadable) {
    details.arguments = inspector_.arguments(pid);
    details.workingDirectory = inspector_.workingDirectory(pid);
  }
  if (threads) details.threadCount = *threads;
  // The reader lists descriptors in number order already; a list of
  // thousands is only checked, not sorted again.
  const auto byNumber = [](const auto& a, const auto& b) { return a.fd < b.fd; };
  if (!std::is_sorted(details.openFiles.begin(), details.openFiles.end(), byNumber))
    std::stable_sort(details.openFiles.begin(), details.openFiles.end(), byNumber);
  if (!std::is_sorted(details.sockets.begin(), details.sockets.end(), byNumber))
    std::stable_sort(details.sockets.begin(), details.sockets.end(), byNumber);
  if (error) details.unreadableReason = unreadableReason(details.name, details.uid, details.user, *error);
  details.sampledAt = clock_();
  return details;
}

std::vector<Connection> LiveProcessDetailsSource::connections(const std::vector<std::int32_t>& pids) {
  std::vector<std::pair<std::int32_t, SocketEntry>> pairs;
  // The set drops repeated pids, so a process passed twice does not have its sockets grouped
  // twice.
  for (auto pid : std::set<std::int32_t>(pids.begin(), pids.end()))
    for (auto& socket : inspector_.sockets(pid)) pairs.emplace_back(pid, std::move(socket));
  return Connection::group(pairs);
}

std::optional<std::string> LiveProcessDetailsSource::hostName(const std::string& address) {
  // Permission is asked on each call, before the address reaches the lookup, and a missing
  // callback counts as a refusal.
  if (!allowed_ || !allowed_()) return std::nullopt;
  return lookup_(address);
}

}  // namespace ombrelith::projects
