#pragma once

// One port forward held by a running ssh process, and the reading of one
// forward argument as written after -L, -R and -D or in the
// LocalForward, RemoteForward and DynamicForward options.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct SSHForward {
  // local: this machine listens; remote: the far side listens; dynamic: a
  // SOCKS proxy listening here.
  enum class Kind { local, remote, dynamic };

  Kind kind = Kind::local;
  std::optional<std::string> bindAddress;  // "*" means every address
  std::optional<std::uint16_t> listenPort;
  std::optional<std::string> listenSocket;
  std::optional<std::string> targetHost;
  std::optional<std::uint16_t> targetPort;
  std::optional<std::string> targetSocket;
  // Not in the arguments: inferred from a port the process listens on.
  bool isFromSocketOnly = false;
  // Whether the process was seen listening on listenPort; absent when unknown.
  std::optional<bool> isListening;

  friend bool operator==(const SSHForward&, const SSHForward&) = default;

  // The seven descriptive fields joined by U+001F, absent ones empty. Whether
  // the forward was inferred or seen listening is not part of it.
  std::string id() const;

  // A local or dynamic forward with a port that binds beyond the loopback
  // addresses. Remote forwards listen on the far side and never count.
  bool isOpenToNetwork() const;
};
OMBRELITH_RECORD(SSHForward, kind, bindAddress, listenPort, listenSocket, targetHost, targetPort, targetSocket,
                 isFromSocketOnly, isListening);

// Reading ssh arguments. The field validators here serve the command-line
// parser as well.
namespace SSHArguments {

// Longest host name accepted, in characters.
inline constexpr std::size_t maxHostLength = 253;
// Longest socket path accepted, in characters.
inline constexpr std::size_t maxSocketPathLength = 1024;

// The colon-separated fields of an argument; brackets around a field
// protect its colons ("[::1]:8080" is "::1" and "8080"). Always at least one.
std::vector<std::string> fields(std::string_view text);

// A host name or address made only of letters, digits and ".-_:%", not
// starting with "-"; returned unchanged.
std::optional<std::string> host(std::string_view text);

// A path with a "/" made only of letters, digits and "/._-~%+".
std::optional<std::string> socketPath(std::string_view text);

// Empty and "*" both mean every address ("*"); anything else must be a host.
std::optional<std::string> bindAddress(std::string_view text);

// A port written only in digits, 0 to 65535.
std::optional<std::uint16_t> port(std::string_view text);

// The forward an argument describes, or nothing when it cannot be read.
std::optional<SSHForward> forward(SSHForward::Kind kind, std::string_view text);

}  // namespace SSHArguments

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::SSHForward::Kind> {
  using K = ombrelith::core::SSHForward::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 3> values{
      {{K::local, "local"}, {K::remote, "remote"}, {K::dynamic, "dynamic"}}};
};
