// One datagram of the kernel's socket-diagnostics dump, as the TCP byte
// counts reader receives it. Lengths and attributes in it are the kernel's
// word, and a reply must never be read past its end. A datagram is parsed
// into a list that already holds the sockets of earlier datagrams, as a dump
// of several datagrams is; read again keeping one user's sockets, and as the
// answers to requests for single sockets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Platform/SocketStats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::platform;
  // A copy of its own, so the datagram starts where a receive buffer would
  // and reads past its end are caught in the replay build too.
  std::vector<std::byte> datagram(reinterpret_cast<const std::byte*>(data),
                                  reinterpret_cast<const std::byte*>(data) + size);
  std::vector<TCPSocketStats> sockets(1);
  const TCPSocketStats earlier = sockets.front();
  auto done = parseSocketDiagReply(datagram, sockets);
  // Earlier sockets stay as they were; only whole sockets are added.
  if (sockets.empty() || sockets.front() != earlier) std::abort();
  if (done) {
    for (std::size_t i = 1; i < sockets.size(); ++i)
      // bytes_received lies after bytes_acked: a tcp_info long enough for it holds both.
      if (sockets[i].bytesReceived && !sockets[i].bytesAcked) std::abort();
  } else if (done.error().code == 0) {
    std::abort();
  }

  // Keeping one user's sockets, only that user's are added.
  SocketDiagKeep keep;
  keep.user = 1000;
  std::vector<TCPSocketStats> mine;
  if (parseSocketDiagReply(datagram, mine, keep))
    for (const auto& socket : mine)
      if (socket.uid != 1000) std::abort();

  std::vector<bool> answered(8, false);
  std::vector<TCPSocketStats> found;
  if (auto parsed = parseSocketQueryReply(datagram, 1, answered, found); parsed) {
    // A socket is added only for a request it answers.
    if (found.size() > static_cast<std::size_t>(std::ranges::count(answered, true))) std::abort();
  } else if (parsed.error().code == 0) {
    std::abort();
  }
  return 0;
}
