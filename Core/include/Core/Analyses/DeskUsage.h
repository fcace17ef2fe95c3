#pragma once

// How the computer sits on the desk: the summary of its desk readings over a
// span.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/DeskSample.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct DeskUsage {
  std::int64_t samples = 0;
  double dockedShare = 0;             // of samples with an external display
  double closedShare = 0;             // of samples with the lid known closed
  std::int64_t externalDisplays = 0;  // the count seen most often while docked (the larger on a tie)
  std::int64_t largestWidth = 0;      // of the sample with the largest display area (the first on a tie)
  std::int64_t largestHeight = 0;

  static constexpr std::int64_t fewestSamples = 144;

  // At least half of the samples docked, or with the lid closed.
  bool isMostlyDocked() const { return dockedShare >= 0.5; }
  bool isMostlyClosed() const { return closedShare >= 0.5; }

  // The summary, absent with fewer than `minimum` samples.
  static std::optional<DeskUsage> from(const std::vector<DeskSample>& samples, std::int64_t minimum);
  // "6K", "5K", "4K" by width, else "2560 × 1440".
  static std::string name(std::int64_t width, std::int64_t height);

  friend bool operator==(const DeskUsage&, const DeskUsage&) = default;
};
OMBRELITH_RECORD(DeskUsage, samples, dockedShare, closedShare, externalDisplays, largestWidth, largestHeight);

}  // namespace ombrelith::core
