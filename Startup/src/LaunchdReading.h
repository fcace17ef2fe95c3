#pragma once

#include <plist/plist.h>

#include "Startup/StartupItem.h"

namespace ombrelith::startup {

// A decoded launchd dictionary read field by field; never fails.
LaunchdPlist readLaunchdDictionary(plist_t dictionary);

}  // namespace ombrelith::startup
