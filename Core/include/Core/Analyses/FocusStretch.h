#pragma once

// One span of time during which one app was in front.

#include <cstddef>
#include <functional>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

struct FocusStretch {
  AppIdentity app;  // the app in front
  Date start;       // when it came to the front
  Date end;         // when it left the front

  friend bool operator==(const FocusStretch&, const FocusStretch&) = default;
};
OMBRELITH_RECORD(FocusStretch, app, start, end);

}  // namespace ombrelith::core
