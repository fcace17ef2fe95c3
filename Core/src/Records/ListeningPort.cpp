#include "Core/Records/ListeningPort.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

std::string ListeningPort::id() const {
  return std::to_string(pid) + ":" + std::string(toString(transport)) + ":" + std::to_string(port);
}

void toJSON(json::Value& out, const ListeningPort& p, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("pid", p.pid)
      .field("port", p.port)
      .field("transport", p.transport)
      .field("address", p.address)
      .field("workingDirectory", p.workingDirectory);
}

void fromJSON(const json::Value& in, ListeningPort& p, json::Decoder& d) {
  json::ObjectReader o(in, d);
  p = ListeningPort{o.required<std::int32_t>("pid"), o.required<std::uint16_t>("port"),
                    o.required<ListeningPort::Transport>("transport"), o.required<std::string>("address"),
                    o.optional<std::string>("workingDirectory")};
}

}  // namespace ombrelith::core
