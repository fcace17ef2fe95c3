/*
 * Gives SleepSpan its JSON coding through the shared field macro.
 */
#include "Core/Devices/SleepSpan.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(SleepSpan);

}  // namespace ombrelith::core
