/*
 * Gives ExternalDrive the JSON coding used for the remembered list.
 */
#include "Core/Devices/ExternalDrive.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(ExternalDrive);

}  // namespace ombrelith::core
