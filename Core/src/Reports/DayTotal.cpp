/*
 * Gives the day total record its JSON form.
 */
#include "Core/Reports/DayTotal.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(DayTotal);

}  // namespace ombrelith::core
