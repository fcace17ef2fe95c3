#pragma once

// The module's one reader of other processes: identity, executable,
// arguments, working folder, descriptors and sockets, listening ports,
// threads, memory and CPU time, ancestors and process-group members. Reads
// never throw and never log; a process that cannot be read gives an absent
// value or an empty list. Only the descriptor read and the thread count
// answer an errno, so that a caller tells a process that is gone (ESRCH)
// from one it may not read (EACCES, EPERM).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/ListeningPort.h"
#include "Platform/ProcessInDepth.h"
#include "Platform/SystemRoots.h"
#include "Projects/ProcessRecords.h"

namespace ombrelith::projects {

class ProcessInspector {
 public:
  struct Identity {
    std::string name;
    std::int32_t parentPID = 0;
    std::uint32_t uid = 0;
    core::Date startedAt;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct Basics {
    std::string name;
    std::int32_t processGroupID = 0;
    core::Date startedAt;
    friend bool operator==(const Basics&, const Basics&) = default;
  };
  struct Descriptors {
    std::vector<ProcessDetails::OpenFile> openFiles;
    std::vector<SocketEntry> sockets;
    std::int64_t unixSockets = 0;
    std::int64_t other = 0;
    // Every descriptor that is no file, by number.
    std::vector<ProcessDetails::OtherDescriptor> others;
    friend bool operator==(const Descriptors&, const Descriptors&) = default;
  };
  struct Usage {
    std::uint64_t footprintBytes = 0;
    core::Duration cpuTime{};
    friend bool operator==(const Usage&, const Usage&) = default;
  };

  explicit ProcessInspector(platform::SystemRoots roots = {});

  // The machine's own /proc.
  static const ProcessInspector& live();

  const platform::ProcessInspection& platform() const { return inspection_; }
  const platform::SystemRoots& roots() const { return roots_; }

  std::vector<std::int32_t> allPIDs() const;
  std::optional<Identity> identity(std::int32_t pid) const;
  std::optional<Basics> basics(std::int32_t pid) const;
  std::optional<std::string> executablePath(std::int32_t pid) const;
  std::optional<std::string> workingDirectory(std::int32_t pid) const;
  std::vector<std::string> arguments(std::int32_t pid) const;
  std::expected<Descriptors, int> descriptors(std::int32_t pid) const;
  std::vector<SocketEntry> sockets(std::int32_t pid) const;
  std::vector<core::ListeningPort> listeningPorts(std::int32_t pid) const;
  // Connected Unix-domain sockets the process holds.
  std::int64_t connectedUnixSockets(std::int32_t pid) const;
  std::expected<std::int64_t, int> threadCount(std::int32_t pid) const;
  std::optional<Usage> usage(std::int32_t pid) const;
  // Ancestors nearest first, at most 64, ending with pid 1 when reached.
  std::vector<ProcessDetails::Ancestor> parentChain(std::int32_t pid, std::int32_t parent) const;
  std::vector<std::int32_t> pids(std::int32_t processGroup) const;
  static std::optional<std::string> userName(std::uint32_t uid);

  // The numeric text of a socket address; absent for the unspecified one.
  // An IPv4-mapped IPv6 address reads as plain IPv4.
  static std::optional<std::string> socketAddress(const std::array<std::uint8_t, 16>& bytes, bool isIPv6);
  // The text of a listening address; "*" for every interface.
  static std::string listeningAddress(const std::array<std::uint8_t, 16>& bytes, bool isIPv6);

 private:
  platform::SystemRoots roots_;
  platform::ProcessInspection inspection_;
};

}  // namespace ombrelith::projects
