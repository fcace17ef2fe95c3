/*
 * Gives the Alert record its JSON coding through the shared macro.
 */
#include "Core/Records/Alert.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(Alert);

}  // namespace ombrelith::core
