#pragma once

// The live unlock history. This system keeps no record of screen unlocks
// that another program may read (the lock screen belongs to the desktop and
// tells no one), so every answer is unreadable and the card says so.

#include "Core/Privacy/Unlocks.h"

namespace ombrelith::protections {

class LiveUnlocks final : public core::UnlockHistorySource {
 public:
  static constexpr int days = 30;
  core::UnlockReading unlocks(core::Date) override { return core::UnlockReading::unreadable(); }
};

}  // namespace ombrelith::protections
