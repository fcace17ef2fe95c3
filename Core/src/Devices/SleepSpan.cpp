#include "Core/Devices/SleepSpan.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const SleepSpan& s, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("start", s.start)
      .field("end", s.end)
      .field("wake", s.wake)
      .field("batteryUsed", s.batteryUsed);
}

void fromJSON(const json::Value& in, SleepSpan& s, json::Decoder& d) {
  json::ObjectReader o(in, d);
  s.start = o.required<Date>("start");
  s.end = o.required<Date>("end");
  s.wake = o.required<PowerEvent>("wake");
  s.batteryUsed = o.optional<double>("batteryUsed");
}

}  // namespace ombrelith::core
