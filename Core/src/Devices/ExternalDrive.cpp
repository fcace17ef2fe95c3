#include "Core/Devices/ExternalDrive.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const ExternalDrive& d, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("id", d.id)
      .field("name", d.name)
      .field("format", d.format)
      .field("model", d.model)
      .field("connection", d.connection)
      .field("space", d.space)
      .field("health", d.health)
      .field("percentUsed", d.percentUsed)
      .field("lastSeen", d.lastSeen)
      .field("isConnected", d.isConnected);
}

void fromJSON(const json::Value& in, ExternalDrive& d, json::Decoder& dec) {
  json::ObjectReader o(in, dec);
  d = ExternalDrive{o.required<std::string>("id"),
                    o.required<std::string>("name"),
                    o.required<std::string>("format"),
                    o.optional<std::string>("model"),
                    o.optional<std::string>("connection"),
                    o.required<DriveSpace>("space"),
                    o.required<ExternalDrive::Health>("health"),
                    o.optional<std::int64_t>("percentUsed"),
                    o.required<Date>("lastSeen"),
                    o.required<bool>("isConnected")};
}

}  // namespace ombrelith::core
