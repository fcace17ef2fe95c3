#pragma once

// Which app each process belongs to.
//
// Live and simulated implementations share this contract; the set of sources
// is chosen once at start-up and replaced together when the simulated-data
// setting changes. Every requirement is a blocking call made on the
// implementation's executor, never on the interface thread; a requirement
// that can fail answers std::expected and the caller decides what a failure
// means (the snapshot sampler goes on with an empty or absent figure).

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "Core/Records/ProcessReading.h"

namespace ombrelith::core {

class AppResolver {
 public:
  virtual ~AppResolver() = default;
  // The identity each process belongs to, by process id: an app, a terminal,
  // the system identities, or AppIdentity::other for a process of no app.
  // The answer is the resolver's own map, updated in place from pass to pass
  // so that a pass of known processes copies no identity; it holds until the
  // next call.
  virtual const std::unordered_map<std::int32_t, AppIdentity>& resolve(const std::vector<ProcessReading>& readings) = 0;
};

}  // namespace ombrelith::core
