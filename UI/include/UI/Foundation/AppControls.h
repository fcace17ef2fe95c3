#pragma once

// The app's controls as the interface names them: the record itself is the
// program's (it makes it over the recorders' registrations, below the
// interface), see Core/Records/AppControls.h.

#include "Core/Records/AppControls.h"

namespace ombrelith::ui {

using core::AccessoryBatteryAccess;
using core::AppControls;
using core::HelperProblem;
using core::HelperState;
using core::HelperStatus;

}  // namespace ombrelith::ui
