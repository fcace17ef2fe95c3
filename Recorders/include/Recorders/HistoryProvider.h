#pragma once

// Recorders that write history outside the snapshot loop ask for the store
// at the moment of writing: the running live pipeline's, or nothing (the
// demonstration mode, before the first pipeline, or a preference that turns
// the recording off). Mode switches and pipeline rebuilds so take effect at
// the next write.

#include <functional>
#include <memory>

#include "Core/Records/Stores.h"

namespace ombrelith::recorders {

using HistoryProvider = std::function<std::shared_ptr<core::HistoryStore>()>;

}  // namespace ombrelith::recorders
