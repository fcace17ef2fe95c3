#include "Core/Developer/AgentSession.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const AgentSession& s, json::Encoder& encoder) {
  json::ObjectWriter(out, encoder)
      .field("pid", s.pid)
      .field("agent", s.agent)
      .field("project", s.project)
      .field("directory", s.directory)
      .field("host", s.host)
      .field("startedAt", s.startedAt)
      .field("processCount", s.processCount)
      .field("cpuPercent", s.cpuPercent)
      .field("memoryBytes", s.memoryBytes)
      .field("busiestChildren", s.busiestChildren)
      .field("stopTargets", s.stopTargets);
}

void fromJSON(const json::Value& in, AgentSession& s, json::Decoder& d) {
  json::ObjectReader o(in, d);
  s.pid = o.required<std::int32_t>("pid");
  s.agent = o.required<std::string>("agent");
  s.project = o.optional<std::string>("project");
  s.directory = o.optional<std::string>("directory");
  s.host = o.optional<std::string>("host");
  s.startedAt = o.required<Date>("startedAt");
  s.processCount = o.required<std::int64_t>("processCount");
  s.cpuPercent = o.required<double>("cpuPercent");
  s.memoryBytes = o.required<std::uint64_t>("memoryBytes");
  s.busiestChildren = o.required<std::vector<std::string>>("busiestChildren");
  s.stopTargets = o.required<std::vector<TerminationTarget>>("stopTargets");
}

}  // namespace ombrelith::core
