#pragma once

// A system software update found and not yet installed.

#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct PendingUpdate {
  std::string name;
  std::optional<std::string> version;

  // The name, then a space and the version when there is one that the name
  // does not already contain.
  std::string title() const;

  friend bool operator==(const PendingUpdate&, const PendingUpdate&) = default;
};
OMBRELITH_RECORD(PendingUpdate, name, version);

OMBRELITH_JSON_CODING(PendingUpdate);

}  // namespace ombrelith::core
