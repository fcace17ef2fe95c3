#include "Core/Rules/AlertState.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(AlertKey);

// Both maps are keyed by records, so each is a flat array alternating key
// object and value.
OMBRELITH_JSON_FIELDS(AlertState);

}  // namespace ombrelith::core
