/*
 * Derives a build run's text keys, its length in seconds and whether its time counts.
 */
#include "Core/Developer/BuildRun.h"

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

std::string BuildRun::id() const { return identityDateText(start) + '\x1f' + project; }

// The kind comes first, so runs of different kinds keep separate keys for one start and project.
std::string BuildRun::storeKey() const { return std::string(toString(kind)) + '\x1f' + id(); }

double BuildRun::duration() const { return referenceSeconds(end) - referenceSeconds(start); }

bool BuildRun::isTimed() const {
  return !isPartial && outcome != TestOutcome::failed && outcome != TestOutcome::cancelled;
}

OMBRELITH_JSON_FIELDS(BuildRun);

}  // namespace ombrelith::core
