/*
 * Joins pid, transport and port with colons into an id, and sets up JSON coding.
 */
#include "Core/Records/ListeningPort.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

std::string ListeningPort::id() const {
  return std::to_string(pid) + ":" + std::string(toString(transport)) + ":" + std::to_string(port);
}

OMBRELITH_JSON_FIELDS(ListeningPort);

}  // namespace ombrelith::core
