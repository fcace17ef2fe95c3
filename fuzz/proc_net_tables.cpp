// The socket tables of a network namespace (/proc/<pid>/net/tcp, tcp6, udp,
// udp6, unix) and the two per-process files the inspector parses beyond the
// sampler's (the process group in stat, every argument of cmdline), as the
// process inspector reads them. The tables are kernel text, but a fixture or
// a future kernel may hold anything: no row may crash a parser, and what it
// keeps must be well formed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/ProcessFiles.h"
#include "Platform/ProcessInDepth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ombrelith::platform::SocketTables tables;
  for (bool isTCP : {true, false}) {
    for (bool isIPv6 : {false, true}) {
      ombrelith::platform::parseInetSocketTable(text, isTCP, isIPv6, tables);
      for (const auto& [inode, socket] : tables.inet) {
        if (inode == 0 || socket.state < -1 || socket.state > 10) std::abort();
        if (!socket.isTCP && socket.state != -1) std::abort();
      }
      tables.inet.clear();
    }
  }
  ombrelith::platform::parseUnixSocketTable(text, tables);
  if (tables.unixSockets.contains(0)) std::abort();
  (void)ombrelith::platform::parseProcessGroup(text);
  for (const auto& argument : ombrelith::platform::parseArguments(text))
    if (!ombrelith::platform::isValidUTF8(argument)) std::abort();
  return 0;
}
