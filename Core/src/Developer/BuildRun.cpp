#include "Core/Developer/BuildRun.h"

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

std::string BuildRun::id() const { return identityDateText(start) + '\x1f' + project; }

std::string BuildRun::storeKey() const { return std::string(toString(kind)) + '\x1f' + id(); }

double BuildRun::duration() const { return referenceSeconds(end) - referenceSeconds(start); }

bool BuildRun::isTimed() const {
  return !isPartial && outcome != TestOutcome::failed && outcome != TestOutcome::cancelled;
}

void toJSON(json::Value& out, const BuildRun& r, json::Encoder& encoder) {
  json::ObjectWriter(out, encoder)
      .field("kind", r.kind)
      .field("start", r.start)
      .field("end", r.end)
      .field("project", r.project)
      .field("tool", r.tool)
      .field("averageCPU", r.averageCPU)
      .field("peakMemory", r.peakMemory)
      .field("outcome", r.outcome)
      .field("isPartial", r.isPartial);
}

void fromJSON(const json::Value& in, BuildRun& r, json::Decoder& d) {
  json::ObjectReader o(in, d);
  r.kind = o.required<BuildRun::Kind>("kind");
  r.start = o.required<Date>("start");
  r.end = o.required<Date>("end");
  r.project = o.required<std::string>("project");
  r.tool = o.required<std::string>("tool");
  r.averageCPU = o.required<double>("averageCPU");
  r.peakMemory = o.required<std::uint64_t>("peakMemory");
  r.outcome = o.optional<TestOutcome>("outcome");
  r.isPartial = o.required<bool>("isPartial");
}

}  // namespace ombrelith::core
