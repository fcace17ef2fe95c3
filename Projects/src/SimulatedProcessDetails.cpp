/*
 * Builds fixed sample process records for chosen pids, so that process details can be shown
 * without reading a live system. A lookup by pid picks one of four builders, and each of them
 * passes its record through one last step that lists the descriptors that are no file. That step
 * reads the record's sockets and counts, so a builder has to set them before the call. Connections
 * are gathered from the same records, which keeps both answers in step. Start times are counted
 * back from one stored date, and the browser's order and parents come from the shared catalog.
 */
#include "Projects/SimulatedProcessDetails.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace ombrelith::projects {

namespace {

// 1024 × 1024 bytes, so that browser footprints can be written as small whole numbers: 380 becomes
// 398,458,880 bytes.
constexpr std::uint64_t sampleMiB = 1'048'576;

// A larger number of seconds gives an earlier date: 3600 is one hour before now.
core::Date sampleBefore(core::Date now, double seconds) { return now - core::ReferenceClock::duration(seconds); }

core::Duration sampleSeconds(std::int64_t seconds) { return std::chrono::seconds(seconds); }

// In the samples below, a missing remote address goes with remote port 0, and a UDP socket carries
// no state, since the states are those of TCP.
SocketEntry sampleSocket(std::int32_t fd, SocketTransport transport, bool isIPv6, std::optional<std::string> local,
                         std::uint16_t localPort, std::optional<std::string> remote, std::uint16_t remotePort,
                         std::optional<TCPState> state) {
  // The values go in by position, so they have to keep the order SocketEntry expects.
  return {fd, transport, isIPv6, std::move(local), localPort, std::move(remote), remotePort, state};
}

// The shared start of the samples that can be read. initSample does not use it, because its
// process belongs to root and is marked unreadable.
ProcessDetails sampleBase(std::int32_t pid, std::string name, core::Date now) {
  ProcessDetails details;
  details.pid = pid;
  details.name = std::move(name);
  details.uid = 1000;
  details.user = "demo";
  details.isReadable = true;
  details.sampledAt = now;
  return details;
}

// The descriptors that are no file, as the kernel names them, after the
// sample's counts: its sockets, then Unix sockets, then pipes and events.
ProcessDetails listingOthers(ProcessDetails details) {
  // Files and sockets in the samples use numbers below 100, so counting from here keeps the
  // made-up descriptors from clashing with them.
  std::int32_t fd = 100;
  // Leaves each pid a block of 100 numbers: pid 1 starts at 40,100 and pid 2 at 40,200. The
  // largest sample takes 23 of them, so two processes never share one. The cast comes before the
  // multiplication, which keeps a large pid from overflowing 32 bits.
  std::uint64_t inode = 40'000 + static_cast<std::uint64_t>(details.pid) * 100;
  // Holds inode by reference and raises it after use, so each call gives a new number.
  auto next = [&] { return "[" + std::to_string(inode++) + "]"; };
  // A network socket keeps the descriptor number it has in the socket list, so the two lists agree
  // on it.
  for (const auto& socket : details.sockets)
    details.otherDescriptors.push_back({socket.fd, DescriptorKind::networkSocket, "socket:" + next()});
  for (std::int64_t i = 0; i < details.unixSocketCount; ++i)
    details.otherDescriptors.push_back({fd++, DescriptorKind::unixSocket, "socket:" + next()});
  // The kinds are dealt out in turn. A pipe is told apart by its number, so the name is used for
  // kernel objects alone.
  static const std::pair<DescriptorKind, std::string_view> kinds[] = {{DescriptorKind::pipe, ""},
                                                                      {DescriptorKind::kernelObject, "[eventfd]"},
                                                                      {DescriptorKind::kernelObject, "[eventpoll]"},
                                                                      {DescriptorKind::kernelObject, "[timerfd]"}};
  for (std::int64_t i = 0; i < details.otherDescriptorCount; ++i) {
    // The remainder wraps the index around the four kinds: a count of 9 gives three pipes and two
    // of each kernel object.
    const auto& [kind, name] = kinds[static_cast<std::size_t>(i) % std::size(kinds)];
    // Only the pipe branch calls next, so kernel objects use up no number.
    details.otherDescriptors.push_back(
        {fd++, kind, kind == DescriptorKind::pipe ? "pipe:" + next() : "anon_inode:" + std::string(name)});
  }
  // Orders by descriptor number, however a builder happened to list its sockets.
  std::ranges::sort(details.otherDescriptors, {}, &ProcessDetails::OtherDescriptor::fd);
  return details;
}

}  // namespace

// The one sample that stands for a process the user may not look into: it sets who the process is
// and when it started, leaves files, sockets and arguments unset, and gives the reason as text.
ProcessDetails SimulatedProcessDetailsSource::initSample() const {
  ProcessDetails details;
  details.pid = 1;
  details.name = "systemd";
  details.executablePath = "/usr/lib/systemd/systemd";
  details.uid = 0;
  details.user = "root";
  // 518,400 seconds are six days.
  details.startedAt = sampleBefore(now_, 518'400);
  details.isReadable = false;
  details.unreadableReason =
      "“systemd” runs as root. Its open files, sockets, and command line need the privileged helper.";
  details.sampledAt = now_;
  return listingOthers(std::move(details));
}

ProcessDetails SimulatedProcessDetailsSource::devServerSample() const {
  const std::string project = "/home/demo/code/storefront-web";
  auto details = sampleBase(devServerPID, "node", now_);
  details.executablePath = "/usr/bin/node";
  details.arguments = {"node", project + "/node_modules/.bin/next", "dev", "-p", "4322"};
  details.workingDirectory = project;
  // 18,720 seconds are 5 hours and 12 minutes.
  details.startedAt = sampleBefore(now_, 18'720);
  // Nearest parent first, ending at pid 1.
  details.parentChain = {{4090, "bash"}, {catalog_.terminal, "gnome-terminal-server"}, {1380, "systemd"}, {1, "systemd"}};
  details.threadCount = 11;
  // 458 MiB.
  details.footprintBytes = 480'247'808;
  details.cpuTime = sampleSeconds(340);
  details.openFiles = {
      {0, "/dev/pts/4", OpenFileAccess::readWrite},
      {1, "/dev/pts/4", OpenFileAccess::readWrite},
      {2, "/dev/pts/4", OpenFileAccess::readWrite},
      {19, project + "/.next/cache/webpack/client-development/0.pack.gz", OpenFileAccess::read},
      {21, project + "/.next/trace", OpenFileAccess::write},
      {24,
       project + "/node_modules/.pnpm/next@15.5.0/node_modules/next/dist/compiled/next-server/app-page.runtime.dev.js",
       OpenFileAccess::read},
      {27, project + "/src/app/layout.tsx", OpenFileAccess::read},
      {28, project + "/src/app/page.tsx", OpenFileAccess::read},
  };
  using T = SocketTransport;
  // The listening port repeats the one given by "-p" above, and the loopback connection ends at
  // it, so arguments and sockets tell the same story. The descriptor numbers fall in the gaps left
  // by the open files.
  details.sockets = {
      sampleSocket(22, T::tcp, true, std::nullopt, 4322, std::nullopt, 0, TCPState::listen),
      sampleSocket(25, T::tcp, false, "127.0.0.1", 4322, "127.0.0.1", 53144, TCPState::established),
      sampleSocket(26, T::tcp, false, "192.168.1.20", 53290, "192.0.2.44", 443, TCPState::established),
      sampleSocket(30, T::udp, false, std::nullopt, 61020, std::nullopt, 0, std::nullopt),
  };
  details.unixSocketCount = 2;
  // With four network sockets and two Unix sockets this makes 15 entries, the made-up ones
  // numbered 100 to 110.
  details.otherDescriptorCount = 9;
  return listingOthers(std::move(details));
}

// The position is the pid's index in the catalog's browser list. Index 0 is the main process, and
// the others are shown as its children.
ProcessDetails SimulatedProcessDetailsSource::browserSample(std::int32_t pid, std::size_t position) const {
  static const char* const names[] = {"firefox", "Socket Process", "Isolated Web Content", "Isolated Web Content"};
  auto details = sampleBase(pid, position < 4 ? names[position] : "Isolated Web Content", now_);
  details.executablePath = "/usr/lib/firefox/firefox";
  // Calling front on an empty vector is undefined, so both this line and the parent chain below
  // test for an empty list first.
  const std::string parent = catalog_.browser.empty() ? std::string("1") : std::to_string(catalog_.browser.front());
  if (position == 0)
    details.arguments = {*details.executablePath};
  else
    details.arguments = {*details.executablePath, "-contentproc", "-parentPid", parent,
                         position == 1 ? "socket" : "tab"};
  details.workingDirectory = "/home/demo";
  if (position == 0 || catalog_.browser.empty())
    details.parentChain = {{1380, "systemd"}, {1, "systemd"}};
  else
    details.parentChain = {{catalog_.browser.front(), "firefox"}, {1380, "systemd"}, {1, "systemd"}};
  details.startedAt = sampleBefore(now_, 3600.0 * static_cast<double>(position + 3));
  // The tables hold the first four positions. From the fifth on, the thread count stays unset,
  // while memory falls back to 100 MiB and CPU time to 10 seconds.
  static constexpr std::int64_t threads[] = {38, 17, 24, 9};
  static constexpr std::uint64_t mebibytes[] = {380, 96, 1020, 240};
  static constexpr std::int64_t cpu[] = {610, 220, 1830, 45};
  if (position < 4) details.threadCount = threads[position];
  details.footprintBytes = (position < 4 ? mebibytes[position] : 100) * sampleMiB;
  details.cpuTime = sampleSeconds(position < 4 ? cpu[position] : 10);
  details.unixSocketCount = 6;
  details.otherDescriptorCount = 31;
  details.openFiles = {
      {3, "/home/demo/.mozilla/firefox/demo.default-release/places.sqlite", OpenFileAccess::readWrite},
      {4, "/home/demo/.mozilla/firefox/demo.default-release/places.sqlite-wal", OpenFileAccess::readWrite},
      {5, "/home/demo/.cache/mozilla/firefox/demo.default-release/cache2/index", OpenFileAccess::read},
      {6, "/usr/lib/firefox/libxul.so", OpenFileAccess::read},
      {7, "/usr/share/zoneinfo/Europe/Berlin", OpenFileAccess::read},
  };
  using T = SocketTransport;
  const std::string local = "192.168.1.20";
  if (position == 2) {
    details.sockets = {sampleSocket(30, T::tcp, false, local, 52100, "192.0.2.10", 443, TCPState::established)};
  } else if (position == 1) {
    details.sockets = {
        sampleSocket(40, T::tcp, false, local, 52011, "192.0.2.10", 443, TCPState::established),
        sampleSocket(41, T::tcp, false, local, 52012, "192.0.2.10", 443, TCPState::established),
        sampleSocket(42, T::tcp, false, local, 52013, "192.0.2.10", 443, TCPState::established),
        sampleSocket(43, T::tcp, false, local, 52020, "198.51.100.7", 443, TCPState::established),
        sampleSocket(44, T::tcp, false, local, 52031, "203.0.113.25", 5223, TCPState::established),
        sampleSocket(45, T::tcp, false, local, 52040, "192.0.2.44", 443, TCPState::timeWait),
        sampleSocket(46, T::tcp, true, "2001:db8:1::20", 52050, "2001:db8:5::10", 443, TCPState::established),
        sampleSocket(47, T::tcp, false, local, 52060, "198.51.100.90", 80, TCPState::synSent),
        sampleSocket(48, T::udp, false, local, 60311, "192.0.2.10", 443, std::nullopt),
    };
  }
  return listingOthers(std::move(details));
}

// The answer for a pid that no other sample claims. Name and path come from the number alone, so
// pid 777 is "process-777" each time it is asked for.
ProcessDetails SimulatedProcessDetailsSource::genericSample(std::int32_t pid) const {
  const std::string number = std::to_string(pid);
  auto details = sampleBase(pid, "process-" + number, now_);
  details.executablePath = "/usr/local/bin/process-" + number;
  details.arguments = {*details.executablePath, "--serve"};
  details.workingDirectory = "/home/demo";
  details.parentChain = {{1380, "systemd"}, {1, "systemd"}};
  details.startedAt = sampleBefore(now_, 3600);
  details.threadCount = 4;
  details.footprintBytes = 25'165'824;
  details.cpuTime = sampleSeconds(3);
  details.openFiles = {{3, "/home/demo/.config/process/state.json", OpenFileAccess::readWrite}};
  details.unixSocketCount = 1;
  // After the Unix socket at 100 come a pipe, an eventfd and an eventpoll, at 101 to 103.
  details.otherDescriptorCount = 3;
  return listingOthers(std::move(details));
}

// Exited pids and those below 1 have no record. The fixed pids are tested before the browser list,
// and the generic sample comes last, so a lookup of a valid pid that has not exited always finds
// something.
std::optional<ProcessDetails> SimulatedProcessDetailsSource::details(std::int32_t pid) {
  if (exited_.contains(pid) || pid < 1) return std::nullopt;
  if (pid == devServerPID) return devServerSample();
  if (pid == 1) return initSample();
  if (auto found = std::find(catalog_.browser.begin(), catalog_.browser.end(), pid); found != catalog_.browser.end())
    return browserSample(pid, static_cast<std::size_t>(found - catalog_.browser.begin()));
  return genericSample(pid);
}

std::vector<Connection> SimulatedProcessDetailsSource::connections(const std::vector<std::int32_t>& pids) {
  std::vector<std::pair<std::int32_t, SocketEntry>> pairs;
  // The set drops repeated pids and sorts them, so {5, 3, 5} is read as 3, then 5, and no socket
  // is counted twice. Exited pids add nothing.
  for (auto pid : std::set<std::int32_t>(pids.begin(), pids.end()))
    if (auto record = details(pid))
      for (const auto& socket : record->sockets) pairs.emplace_back(pid, socket);
  return Connection::group(pairs);
}

// Looks the address up as exact text in a table built on the first call. An address that is not
// listed gives no name instead of an error.
std::optional<std::string> SimulatedProcessDetailsSource::hostName(const std::string& address) {
  // Names in the domain reserved for documentation.
  static const std::map<std::string, std::string> names{{"192.0.2.10", "edge-7.cdn.example.com"},
                                                        {"192.0.2.44", "api.example.com"},
                                                        {"198.51.100.7", "images.example.net"},
                                                        {"203.0.113.25", "push.example.org"},
                                                        {"2001:db8:5::10", "static.example.com"}};
  auto found = names.find(address);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

}  // namespace ombrelith::projects
