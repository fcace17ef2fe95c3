/*
 * Provides the JSON coding of DeskSample through the shared field macro.
 */
#include "Core/Analyses/DeskSample.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(DeskSample);

}  // namespace ombrelith::core
