#pragma once

// What a running ssh process is doing, read from its argument list: where it
// connects, through which jump hosts, which forwards it holds and what kind
// of run it is. No configuration file is read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Network/SSHForward.h"

namespace ombrelith::core {

struct SSHCommandLine {
  std::optional<std::string> host;  // the destination host, validated
  std::optional<std::uint16_t> port;
  std::optional<std::string> jump;  // jump hosts, comma-separated, in order
  std::vector<SSHForward> forwards; // in argument order
  int unreadableForwards = 0;       // arguments that could not be read
  bool hasNoRemoteCommand = false;  // -N, SessionType none, or a sharing master
  bool isInBackground = false;      // -f or ForkAfterAuthentication
  bool hasRemoteCommand = false;    // a command after the destination, -s, or RemoteCommand
  bool isOneShot = false;           // -G, -V, -O or -Q: holds no session
  bool isProxy = false;             // -W: standard input and output forwarded
  bool isSharedConnection = false;  // a connection-sharing master
  bool hasTunnelDevice = false;     // -w

  friend bool operator==(const SSHCommandLine&, const SSHCommandLine&) = default;
};
OMBRELITH_RECORD(SSHCommandLine, host, port, jump, forwards, unreadableForwards, hasNoRemoteCommand, isInBackground,
                 hasRemoteCommand, isOneShot, isProxy, isSharedConnection, hasTunnelDevice);

namespace SSHArguments {

// The option letters that take a value; every other letter is a flag.
inline constexpr std::string_view valueOptions = "bceilmopBDEFIJLOPQRSwW";

// Reads an ssh process's argument list, the first element being the program
// name or the process's title. Nothing for an empty list; otherwise never
// fails: what it cannot understand it skips.
std::optional<SSHCommandLine> parse(const std::vector<std::string>& arguments);

// The host of a destination word (user@host, [address], ssh://user@host:port/);
// an ssh URL's port fills the command line's port when it has none yet.
std::optional<std::string> destination(std::string_view word, SSHCommandLine& into);

// The hosts of a -J or ProxyJump value, comma-separated; nothing for "none"
// or when no usable host remains.
std::optional<std::string> jumpHosts(std::string_view value);

// A port as -p, the Port option and ssh URLs read it: an optional sign, then
// decimal digits, 0 to 65535 ("-" only before zero).
std::optional<std::uint16_t> commandLinePort(std::string_view text);

}  // namespace SSHArguments

}  // namespace ombrelith::core
