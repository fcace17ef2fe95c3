#pragma once

// The raw cumulative counters of one process as a process source reads them.
// A list of these is also the privileged helper's reply, so its JSON form is
// fixed: thirteen keys in field order, `executablePath` left out when absent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct ProcessReading {
  std::int32_t pid = 0;
  std::int32_t parentPID = 0;
  std::uint32_t uid = 0;
  std::string name;
  std::optional<std::string> executablePath;  // when it could be read
  Date startTime;
  Duration cpuTime{};  // user plus system since the process started
  std::uint64_t footprintBytes = 0;
  std::uint64_t diskReadBytes = 0;
  std::uint64_t diskWriteBytes = 0;
  std::uint64_t energyNJ = 0;
  // False when the usage counters were skipped or unreadable; every one of
  // them (cpuTime, footprintBytes, disk bytes, energyNJ, wakeups) is then 0.
  bool isComplete = false;
  std::uint64_t wakeups = 0;

  std::int32_t id() const { return pid; }

  friend bool operator==(const ProcessReading&, const ProcessReading&) = default;
};
OMBRELITH_RECORD(ProcessReading, pid, parentPID, uid, name, executablePath, startTime, cpuTime, footprintBytes,
                 diskReadBytes, diskWriteBytes, energyNJ, isComplete, wakeups);

OMBRELITH_JSON_CODING(ProcessReading);

}  // namespace ombrelith::core
