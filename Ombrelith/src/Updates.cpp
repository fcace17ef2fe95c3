/*
 * The first call of shared() logs that this build has no update feed; later calls return the same
 * object, never destroyed.
 */
#include "Ombrelith/Updates.h"

#include "Core/Foundation/Log.h"

namespace ombrelith::shell {

Updates::Updates() {
  core::logger("app", "updates")
      ->info(
          "Updates are not configured in this build (no update feed address and no public signing key); the "
          "system's package manager updates Ombrelith");
}

Updates& Updates::shared() {
  static Updates* const updates = new Updates();
  return *updates;
}

}  // namespace ombrelith::shell
