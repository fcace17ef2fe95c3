#include "Core/Slowdown/StartupCost.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const StartupCost& c, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("bootedAt", referenceSeconds(c.bootedAt))
      .field("loginAt", referenceSeconds(c.loginAt))
      .field("settledAfter", c.settledAfter)
      .field("averageCPU", c.averageCPU);
}

void fromJSON(const json::Value& in, StartupCost& c, json::Decoder& d) {
  json::ObjectReader o(in, d);
  c.bootedAt = dateFromReference(o.required<double>("bootedAt"));
  c.loginAt = dateFromReference(o.required<double>("loginAt"));
  c.settledAfter = o.optional<double>("settledAfter");
  c.averageCPU = o.required<double>("averageCPU");
}

}  // namespace ombrelith::core
