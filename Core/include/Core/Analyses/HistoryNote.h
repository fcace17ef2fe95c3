#pragma once

// A note the user left on the history timeline.

#include <functional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Foundation/UUID.h"

namespace ombrelith::core {

struct HistoryNote {
  UUID id;
  Date at;
  std::string text;

  friend bool operator==(const HistoryNote&, const HistoryNote&) = default;
};
OMBRELITH_RECORD(HistoryNote, id, at, text);

OMBRELITH_JSON_CODING(HistoryNote);

}  // namespace ombrelith::core
