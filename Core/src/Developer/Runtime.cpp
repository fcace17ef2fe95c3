#include "Core/Developer/Runtime.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

std::string_view Runtime::name(Kind kind) {
  switch (kind) {
    case Kind::python: return "Python";
    case Kind::node: return "Node.js";
    case Kind::ruby: return "Ruby";
    case Kind::php: return "PHP";
    case Kind::postgresql: return "PostgreSQL";
    case Kind::mysql: return "MySQL";
  }
  return {};
}

void toJSON(json::Value& out, const Runtime& r, json::Encoder& e) {
  json::ObjectWriter(out, e).field("kind", r.kind).field("cycle", r.cycle);
}

void fromJSON(const json::Value& in, Runtime& r, json::Decoder& d) {
  json::ObjectReader o(in, d);
  r.kind = o.required<Runtime::Kind>("kind");
  r.cycle = o.required<std::string>("cycle");
}

}  // namespace ombrelith::core
