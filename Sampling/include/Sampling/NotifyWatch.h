#pragma once

// Whether a named system change was announced since the owner last asked. A
// sampler keeps an expensive reading cached and reads it again early when the
// system announces a change; the cache's age limit still bounds it when no
// announcement ever comes.
//
// The names are the ones the samplers use; each stands for a kernel source:
// power sources for the power-supply uevents, the network change for link,
// address and route changes. A watch that cannot be set up (no netlink in a
// sandbox, an unknown name) answers true on every call, so its owner simply
// reads afresh on every tick.

#include <string_view>

#include "Platform/ChangeWatch.h"

namespace ombrelith::sampling {

class NotifyWatch {
 public:
  static constexpr std::string_view powerSources = "com.apple.system.powersources";
  static constexpr std::string_view networkChange = "com.apple.system.config.network_change";

  // Registers once; never tries again.
  explicit NotifyWatch(std::string_view name);
  // Over a watch the caller set up.
  explicit NotifyWatch(platform::ChangeWatch watch);

  NotifyWatch(NotifyWatch&&) = default;
  NotifyWatch& operator=(NotifyWatch&&) = default;

  bool registered() const { return watch_.isOpen(); }

  // True when unregistered, when the check itself fails, or when the change
  // was announced (once or many times) since the last call; false only when
  // the check succeeds and nothing came. Every call consumes what came.
  bool changed();

 private:
  platform::ChangeWatch watch_;
};

}  // namespace ombrelith::sampling
