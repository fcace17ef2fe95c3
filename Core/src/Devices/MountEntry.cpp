/*
 * Gives DriveSpace its JSON coding through the shared field macro.
 */
#include "Core/Devices/MountEntry.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(DriveSpace);

}  // namespace ombrelith::core
