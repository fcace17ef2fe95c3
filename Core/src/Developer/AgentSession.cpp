/*
 * Expands the JSON field macro for AgentSession in the core namespace.
 */
#include "Core/Developer/AgentSession.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(AgentSession);

}  // namespace ombrelith::core
