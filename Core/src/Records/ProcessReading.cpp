#include "Core/Records/ProcessReading.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const ProcessReading& r, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("pid", r.pid)
      .field("parentPID", r.parentPID)
      .field("uid", r.uid)
      .field("name", r.name)
      .field("executablePath", r.executablePath)
      .field("startTime", r.startTime)
      .field("cpuTime", r.cpuTime)
      .field("footprintBytes", r.footprintBytes)
      .field("diskReadBytes", r.diskReadBytes)
      .field("diskWriteBytes", r.diskWriteBytes)
      .field("energyNJ", r.energyNJ)
      .field("isComplete", r.isComplete)
      .field("wakeups", r.wakeups);
}

void fromJSON(const json::Value& in, ProcessReading& r, json::Decoder& d) {
  json::ObjectReader o(in, d);
  r = ProcessReading{o.required<std::int32_t>("pid"),
                     o.required<std::int32_t>("parentPID"),
                     o.required<std::uint32_t>("uid"),
                     o.required<std::string>("name"),
                     o.optional<std::string>("executablePath"),
                     o.required<Date>("startTime"),
                     o.required<Duration>("cpuTime"),
                     o.required<std::uint64_t>("footprintBytes"),
                     o.required<std::uint64_t>("diskReadBytes"),
                     o.required<std::uint64_t>("diskWriteBytes"),
                     o.required<std::uint64_t>("energyNJ"),
                     o.required<bool>("isComplete"),
                     o.required<std::uint64_t>("wakeups")};
}

}  // namespace ombrelith::core
