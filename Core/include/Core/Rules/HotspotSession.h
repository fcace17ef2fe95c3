#pragma once

// The data the whole machine and each app moved while on a metered
// connection: a tally that starts at a moment and takes every snapshot, with
// one per-app total for the whole stretch and one the alert engine empties
// each time it looks. Whoever owns a tally calls it from one thread.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

struct Snapshot;

struct HotspotSession {
  // Data one app moved; identified by the app's id.
  struct Usage {
    AppIdentity app;   // as first seen in this tally
    double bytes = 0;  // received plus sent

    const std::string& id() const { return app.id; }

    friend bool operator==(const Usage&, const Usage&) = default;
  };

  Date start;
  std::map<std::string, Usage> byApp;   // app id to totals since start
  double totalBytes = 0;                // the whole machine's bytes since start
  std::map<std::string, Usage> recent;  // app id to totals since the last takeRecent

  HotspotSession() = default;
  explicit HotspotSession(Date start) : start(start) {}

  // Adds one snapshot's traffic at its rates over its interval, counting at
  // most 60 seconds of it; a snapshot without a positive interval adds
  // nothing.
  void add(const Snapshot& snapshot);

  // The apps of the whole stretch, most bytes first; equal counts by name.
  std::vector<Usage> top() const;

  // The apps since the last call, most bytes first, and starts that tally
  // afresh. The whole-stretch figures are untouched.
  std::vector<Usage> takeRecent();

  friend bool operator==(const HotspotSession&, const HotspotSession&) = default;
};
OMBRELITH_RECORD(HotspotSession::Usage, app, bytes);
OMBRELITH_RECORD(HotspotSession, start, byApp, totalBytes, recent);

}  // namespace ombrelith::core
