#include "Core/Devices/SleepBlocker.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const SleepBlocker& b, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("id", b.id)
      .field("pid", b.pid)
      .field("app", b.app)
      .field("reason", b.reason)
      .field("keeps", b.keeps)
      .field("since", b.since);
}

void fromJSON(const json::Value& in, SleepBlocker& b, json::Decoder& d) {
  json::ObjectReader o(in, d);
  b.id = o.required<std::string>("id");
  b.pid = o.required<std::int32_t>("pid");
  b.app = o.required<AppIdentity>("app");
  b.reason = o.required<std::string>("reason");
  b.keeps = o.required<SleepBlocker::Keeps>("keeps");
  b.since = o.optional<Date>("since");
}

}  // namespace ombrelith::core
