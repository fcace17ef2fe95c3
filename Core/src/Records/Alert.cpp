#include "Core/Records/Alert.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const Alert& a, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("id", a.id)
      .field("rule", a.rule)
      .field("app", a.app)
      .field("firedAt", a.firedAt)
      .field("title", a.title)
      .field("body", a.body);
}

void fromJSON(const json::Value& in, Alert& a, json::Decoder& d) {
  json::ObjectReader o(in, d);
  a = Alert{o.required<UUID>("id"),        o.required<AlertRule>("rule"), o.required<AppIdentity>("app"),
            o.required<Date>("firedAt"),   o.required<std::string>("title"), o.required<std::string>("body")};
}

}  // namespace ombrelith::core
