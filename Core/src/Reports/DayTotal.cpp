#include "Core/Reports/DayTotal.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const DayTotal& d, json::Encoder& encoder) {
  json::ObjectWriter(out, encoder).field("day", d.day).field("seconds", d.seconds);
}

void fromJSON(const json::Value& in, DayTotal& d, json::Decoder& decoder) {
  json::ObjectReader o(in, decoder);
  d.day = o.required<Date>("day");
  d.seconds = o.required<double>("seconds");
}

}  // namespace ombrelith::core
