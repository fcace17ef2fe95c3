// One datagram of the kernel's socket-diagnostics dump, as the process
// inspector reads its TCP and UDP sockets from it. Lengths in it are the
// kernel's word, and a reply must never be read past its end. Each datagram
// is read twice: into every socket, and into the sockets one first read
// named, as the inspector asks for the sockets a process holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <unordered_set>
#include <vector>

#include "Platform/ProcessInDepth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::platform;
  // A copy of its own, so reads past its end are caught in the replay build too.
  const std::vector<std::byte> datagram(reinterpret_cast<const std::byte*>(data),
                                        reinterpret_cast<const std::byte*>(data) + size);
  for (bool isTCP : {true, false}) {
    SocketTables every;
    auto done = parseInetDiagReply(datagram, isTCP, nullptr, every);
    if (!done && done.error() == 0) std::abort();
    for (const auto& [inode, socket] : every.inet) {
      if (inode == 0 || socket.isTCP != isTCP) std::abort();
      if (isTCP ? socket.state < -1 || socket.state > 10 : socket.state != -1) std::abort();
    }
    // Every other socket of the datagram: only those are kept, and the
    // reply's end reads the same.
    std::unordered_set<std::uint64_t> wanted;
    bool take = false;
    for (const auto& entry : every.inet)
      if ((take = !take)) wanted.insert(entry.first);
    SocketTables some;
    auto again = parseInetDiagReply(datagram, isTCP, &wanted, some);
    if (again.has_value() != done.has_value() || (again && *again != *done)) std::abort();
    if (!done && again.error() != done.error()) std::abort();
    if (some.inet.size() != wanted.size()) std::abort();
    for (const auto& [inode, socket] : some.inet)
      if (!wanted.contains(inode) || every.inet.at(inode) != socket) std::abort();
  }
  return 0;
}
