#pragma once

// The one place where the interface hub's on-demand sources are chosen for
// the mode: the machine's own readers when live, the seeded stand-ins in the
// demonstration mode. The process-wide live readers are made once and
// reused by every later live build, so what they cache survives a switch.

#include <memory>

#include "UI/AppServices.h"

namespace ombrelith::app {

struct HubSources {
  HubSources() = delete;

  // Every slot for the mode, in one go. A live slot with no reader on this
  // system yet (per-app audio, the distribution's updates) is left empty
  // rather than showing simulated figures as the machine's.
  static ui::AppServices::OnDemandSources onDemand(bool simulated);
  static void install(ui::AppServices& hub, bool simulated);
};

}  // namespace ombrelith::app
