/*
 * Builds an update's display title, adding the version only when the name does not hold it
 * already.
 */
#include "Core/Devices/PendingUpdate.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

std::string PendingUpdate::title() const {
  if (!version || version->empty()) return name;
  if (name.find(*version) != std::string::npos) return name;
  return name + " " + *version;
}

OMBRELITH_JSON_FIELDS(PendingUpdate);

}  // namespace ombrelith::core
