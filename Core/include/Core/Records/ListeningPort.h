#pragma once

// One TCP socket a process keeps open for incoming connections.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct ListeningPort {
  enum class Transport { tcp4, tcp6 };

  std::int32_t pid = 0;
  std::uint16_t port = 0;
  Transport transport = Transport::tcp4;
  std::string address;  // the local address listened on, as text
  std::optional<std::string> workingDirectory;

  // "pid:transport:port", for example "4242:tcp6:3000". The address is not
  // part of it: one process listening on the same port and family on two
  // addresses shows as one entry.
  std::string id() const;

  friend bool operator==(const ListeningPort&, const ListeningPort&) = default;
};
OMBRELITH_RECORD(ListeningPort, pid, port, transport, address, workingDirectory);

OMBRELITH_JSON_CODING(ListeningPort);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::ListeningPort::Transport> {
  static constexpr std::array<std::pair<ListeningPort::Transport, std::string_view>, 2> values{
      {{ListeningPort::Transport::tcp4, "tcp4"}, {ListeningPort::Transport::tcp6, "tcp6"}}};
};
