/*
 * Sets up JSON coding for the fields of a process reading.
 */
#include "Core/Records/ProcessReading.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(ProcessReading);

}  // namespace ombrelith::core
