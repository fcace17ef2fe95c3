#include "Core/Developer/BuildRun.h"

#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

std::string BuildRun::id() const { return identityDateText(start) + '\x1f' + project; }

double BuildRun::duration() const { return referenceSeconds(end) - referenceSeconds(start); }

bool BuildRun::isTimed() const {
  return !isPartial && outcome != TestOutcome::failed && outcome != TestOutcome::cancelled;
}

}  // namespace ombrelith::core
