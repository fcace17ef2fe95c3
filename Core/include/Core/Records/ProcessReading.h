#pragma once

// The raw cumulative counters of one process as a process source reads them.
// A list of these is also the privileged helper's reply, so its JSON form is
// fixed: fourteen keys in field order, `executablePath` left out when absent,
// and `childCPUTime` read as zero when absent (an older helper's reply).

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
  // User plus system of the children it has reaped, each child's whole life
  // and that of the children it reaped in turn (Linux adds them to the
  // parent when it reaps them: cutime and cstime). The disk counters above
  // hold those children's bytes too. 0 when the usage was not read.
  Duration childCPUTime{};

  std::int32_t id() const { return pid; }

  friend bool operator==(const ProcessReading&, const ProcessReading&) = default;
};
constexpr auto recordFields(std::type_identity<ProcessReading>) {
  return [](auto&& visit) {
    using R = ProcessReading;
    return visit(field("pid", &R::pid), field("parentPID", &R::parentPID), field("uid", &R::uid),
                 field("name", &R::name), field("executablePath", &R::executablePath),
                 field("startTime", &R::startTime), field("cpuTime", &R::cpuTime),
                 field("footprintBytes", &R::footprintBytes), field("diskReadBytes", &R::diskReadBytes),
                 field("diskWriteBytes", &R::diskWriteBytes), field("energyNJ", &R::energyNJ),
                 field("isComplete", &R::isComplete), field("wakeups", &R::wakeups),
                 field("childCPUTime", &R::childCPUTime, IfMissing::keepsDefault));
  };
}
static_assert(listsEveryMemberOnce<ProcessReading>());

OMBRELITH_JSON_CODING(ProcessReading);

}  // namespace ombrelith::core
