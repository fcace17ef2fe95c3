#include "Core/Devices/DriveHealth.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const DriveHealth& h, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("index", h.index)
      .field("model", h.model)
      .field("isInternal", h.isInternal)
      .field("percentUsed", h.percentUsed)
      .field("availableSpare", h.availableSpare)
      .field("spareThreshold", h.spareThreshold)
      .field("criticalWarning", h.criticalWarning)
      .field("temperatureCelsius", h.temperatureCelsius)
      .field("bytesRead", h.bytesRead)
      .field("bytesWritten", h.bytesWritten)
      .field("powerOnHours", h.powerOnHours)
      .field("unsafeShutdowns", h.unsafeShutdowns)
      .field("mediaErrors", h.mediaErrors);
}

void fromJSON(const json::Value& in, DriveHealth& h, json::Decoder& d) {
  json::ObjectReader o(in, d);
  h = DriveHealth{o.required<std::int64_t>("index"),
                  o.required<std::string>("model"),
                  o.required<bool>("isInternal"),
                  o.required<std::int64_t>("percentUsed"),
                  o.required<std::int64_t>("availableSpare"),
                  o.required<std::int64_t>("spareThreshold"),
                  o.required<std::int64_t>("criticalWarning"),
                  o.optional<double>("temperatureCelsius"),
                  o.required<std::uint64_t>("bytesRead"),
                  o.required<std::uint64_t>("bytesWritten"),
                  o.required<std::uint64_t>("powerOnHours"),
                  o.required<std::uint64_t>("unsafeShutdowns"),
                  o.required<std::uint64_t>("mediaErrors")};
}

}  // namespace ombrelith::core
