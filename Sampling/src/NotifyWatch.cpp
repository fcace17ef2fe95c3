/*
 * Turns a watch name into a platform change source and reports whether it has changed, taking any
 * doubt as a change.
 */
#include "Sampling/NotifyWatch.h"

#include <utility>

namespace ombrelith::sampling {

namespace {

platform::ChangeWatch watchFor(std::string_view name) {
  if (name == NotifyWatch::powerSources) return platform::ChangeWatch::kernelEvents("power_supply");
  if (name == NotifyWatch::networkChange) return platform::ChangeWatch::networkChanges();
  return platform::ChangeWatch::unavailable();
}

}  // namespace

NotifyWatch::NotifyWatch(std::string_view name) : watch_(watchFor(name)) {}

NotifyWatch::NotifyWatch(platform::ChangeWatch watch) : watch_(std::move(watch)) {}

bool NotifyWatch::changed() {
  if (!registered()) return true;
  auto posted = watch_.changed();
  // An empty result counts as a change; only a watch that answers false lets the caller see none.
  return !posted || *posted;
}

}  // namespace ombrelith::sampling
