/*
 * Gives SleepBlocker its JSON coding through the shared field macro.
 */
#include "Core/Devices/SleepBlocker.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(SleepBlocker);

}  // namespace ombrelith::core
