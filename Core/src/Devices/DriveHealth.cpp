/*
 * Gives DriveHealth its JSON coding through the shared field macro.
 */
#include "Core/Devices/DriveHealth.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(DriveHealth);

}  // namespace ombrelith::core
