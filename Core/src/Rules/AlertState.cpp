#include "Core/Rules/AlertState.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const AlertKey& k, json::Encoder& e) {
  json::ObjectWriter(out, e).field("appID", k.appID).field("rule", k.rule);
}

void fromJSON(const json::Value& in, AlertKey& k, json::Decoder& d) {
  json::ObjectReader o(in, d);
  k.appID = o.required<std::string>("appID");
  k.rule = o.required<AlertRule>("rule");
}

// Both maps are keyed by records, so each is a flat array alternating key
// object and value.
void toJSON(json::Value& out, const AlertState& s, json::Encoder& e) {
  json::ObjectWriter(out, e).field("lastFired", s.lastFired).field("levelAtLastAlert", s.levelAtLastAlert);
}

void fromJSON(const json::Value& in, AlertState& s, json::Decoder& d) {
  json::ObjectReader o(in, d);
  s.lastFired = o.required<std::map<AlertKey, Date>>("lastFired");
  s.levelAtLastAlert = o.value<std::map<AlertKey, double>>("levelAtLastAlert", {});
}

}  // namespace ombrelith::core
