#pragma once

// What sat on the desk at one moment: how many external displays, the largest
// one's size and whether the lid was closed, as the periodic checks read it.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

struct DeskSample {
  Date at;
  std::int64_t externalDisplays = 0;
  std::int64_t largestWidth = 0;  // pixels of the largest external display; 0 without one
  std::int64_t largestHeight = 0;
  std::optional<bool> lidClosed;  // absent on machines without a lid, or when unread

  friend bool operator==(const DeskSample&, const DeskSample&) = default;
};
OMBRELITH_RECORD(DeskSample, at, externalDisplays, largestWidth, largestHeight, lidClosed);

// Keys in field order; an absent lidClosed is left out.
OMBRELITH_JSON_CODING(DeskSample);

// Where desk samples are kept. Every call blocks until the store answers.
class DeskHistoryStore {
 public:
  virtual ~DeskHistoryStore() = default;
  // Stores the sample; one at the same whole second replaces it.
  virtual std::expected<void, StoreError> saveDeskSample(const DeskSample& sample) = 0;
  // The samples with from <= at < to (whole seconds), oldest first.
  virtual std::expected<std::vector<DeskSample>, StoreError> deskSamples(Date from, Date to) = 0;
};

}  // namespace ombrelith::core
