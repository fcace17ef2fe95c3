#pragma once

// Gives the running system a name for one test, so texts that name the
// system can be checked against a name no machine default would give, and
// puts the previous name back afterwards.

#include <string>
#include <utility>

#include "Core/Foundation/SystemName.h"

namespace ombrelith::testing {

class SystemNameOverride {
 public:
  explicit SystemNameOverride(std::string name) : previous_(core::systemName()) {
    core::setSystemName(std::move(name));
  }
  ~SystemNameOverride() { core::setSystemName(previous_); }
  SystemNameOverride(const SystemNameOverride&) = delete;
  SystemNameOverride& operator=(const SystemNameOverride&) = delete;

 private:
  std::string previous_;
};

}  // namespace ombrelith::testing
