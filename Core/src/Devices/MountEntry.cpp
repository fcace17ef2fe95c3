#include "Core/Devices/MountEntry.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const DriveSpace& s, json::Encoder& e) {
  json::ObjectWriter(out, e).field("totalBytes", s.totalBytes).field("availableBytes", s.availableBytes);
}

void fromJSON(const json::Value& in, DriveSpace& s, json::Decoder& d) {
  json::ObjectReader o(in, d);
  s = DriveSpace{o.required<std::uint64_t>("totalBytes"), o.required<std::uint64_t>("availableBytes")};
}

}  // namespace ombrelith::core
