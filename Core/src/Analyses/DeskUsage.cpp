#include "Core/Analyses/DeskUsage.h"

#include <map>

namespace ombrelith::core {

namespace {

// Pixel area without overflow: no real display comes near, but a hostile
// stored sample must not make the comparison undefined.
double deskArea(const DeskSample& s) {
  return static_cast<double>(s.largestWidth) * static_cast<double>(s.largestHeight);
}

}  // namespace

std::optional<DeskUsage> DeskUsage::from(const std::vector<DeskSample>& samples, std::int64_t minimum) {
  const auto n = static_cast<std::int64_t>(samples.size());
  if (n < minimum) return std::nullopt;
  DeskUsage usage;
  usage.samples = n;
  std::map<std::int64_t, std::int64_t> seen;  // display count to docked samples showing it
  std::int64_t docked = 0, closed = 0;
  const DeskSample* largest = samples.empty() ? nullptr : &samples.front();
  for (const auto& s : samples) {
    if (s.externalDisplays >= 1) {
      ++docked;
      ++seen[s.externalDisplays];
    }
    if (s.lidClosed.value_or(false)) ++closed;
    if (deskArea(s) > deskArea(*largest)) largest = &s;
  }
  std::int64_t most = 0;
  for (const auto& [displays, count] : seen)
    if (count >= most) {  // ascending keys: a tie goes to the larger count of displays
      most = count;
      usage.externalDisplays = displays;
    }
  if (largest) {
    usage.largestWidth = largest->largestWidth;
    usage.largestHeight = largest->largestHeight;
  }
  if (n > 0) {
    usage.dockedShare = static_cast<double>(docked) / static_cast<double>(n);
    usage.closedShare = static_cast<double>(closed) / static_cast<double>(n);
  }
  return usage;
}

std::string DeskUsage::name(std::int64_t width, std::int64_t height) {
  if (width > 6015) return "6K";
  if (width > 5119) return "5K";
  if (width > 3839) return "4K";
  return std::to_string(width) + " \u00d7 " + std::to_string(height);
}

}  // namespace ombrelith::core
