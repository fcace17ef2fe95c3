#pragma once

// The slowdown the demonstration tour's diagnosis works on while the tour
// runs on simulated data, so it always has something worth showing.

#include <vector>

#include "Core/Records/Snapshot.h"

namespace ombrelith::ui::DemoTour {

// Three snapshots, one to three seconds after `snapshot`, of a machine
// under strain: the processor at 84 %, memory nine tenths used with swap,
// a heavy build tool at the head of the apps and an indexer among the
// processes.
std::vector<core::Snapshot> stagedSlowdown(const core::Snapshot& snapshot);

}  // namespace ombrelith::ui::DemoTour
