#include "Core/Devices/PendingUpdate.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

std::string PendingUpdate::title() const {
  if (!version || version->empty()) return name;
  if (name.find(*version) != std::string::npos) return name;
  return name + " " + *version;
}

void toJSON(json::Value& out, const PendingUpdate& u, json::Encoder& e) {
  json::ObjectWriter(out, e).field("name", u.name).field("version", u.version);
}

void fromJSON(const json::Value& in, PendingUpdate& u, json::Decoder& d) {
  json::ObjectReader o(in, d);
  u.name = o.required<std::string>("name");
  u.version = o.optional<std::string>("version");
}

}  // namespace ombrelith::core
