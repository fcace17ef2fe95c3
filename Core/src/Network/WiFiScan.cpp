/*
 * Works out which frequencies a Wi-Fi channel covers and whether two channels collide. On 5 and 6
 * GHz, block finds the group of 20 MHz channels that a wide channel occupies, and span turns its
 * ends into MHz; on 2.4 GHz, span works from the centre alone. overlaps compares two spans.
 */
#include "Core/Network/WiFiScan.h"

#include <algorithm>

namespace ombrelith::core {

namespace {

std::vector<int> stepsOfFour(int first, int last) {
  std::vector<int> out;
  for (int c = first; c <= last; c += 4) out.push_back(c);
  return out;
}

}  // namespace

// The runs are kept apart so that a wide block cannot reach across the gap between them.
const std::array<std::vector<int>, 3>& WiFiChannelInfo::fiveGHzRuns() {
  static const std::array<std::vector<int>, 3> runs{stepsOfFour(36, 64), stepsOfFour(100, 144),
                                                    stepsOfFour(149, 177)};
  return runs;
}

const std::vector<int>& WiFiChannelInfo::sixGHzChannels() {
  static const std::vector<int> channels = stepsOfFour(1, 233);
  return channels;
}

std::vector<int> WiFiChannelInfo::block() const {
  const std::vector<int>* run = nullptr;
  if (band == Band::ghz5) {
    for (const auto& r : fiveGHzRuns())
      if (std::find(r.begin(), r.end(), channel) != r.end()) run = &r;
  } else if (band == Band::ghz6) {
    const auto& all = sixGHzChannels();
    if (std::find(all.begin(), all.end(), channel) != all.end()) run = &all;
  }
  if (!run) return {channel};
  const std::size_t g = static_cast<std::size_t>(groupSize(widthMHz));
  const std::size_t i = static_cast<std::size_t>(std::find(run->begin(), run->end(), channel) - run->begin());
  // Integer division rounds down to the start of the block. For channel 60 with g at 4, the index
  // is 6 and the start is 4, so the block is 52 to 64.
  const std::size_t start = i / g * g;
  const std::size_t end = std::min(start + g, run->size());
  return std::vector<int>(run->begin() + static_cast<std::ptrdiff_t>(start),
                          run->begin() + static_cast<std::ptrdiff_t>(end));
}

std::int64_t WiFiChannelInfo::centreMHz(int channel, Band band) {
  const std::int64_t c = channel;
  switch (band) {
    // Channel 14 lies off the 5 MHz grid of the others.
    case Band::ghz2: return c == 14 ? 2484 : 2407 + 5 * c;
    case Band::ghz5: return 5000 + 5 * c;
    case Band::ghz6: return 5950 + 5 * c;
  }
  return 0;
}

std::pair<std::int64_t, std::int64_t> WiFiChannelInfo::span() const {
  if (band == Band::ghz2) {
    const std::int64_t centre = centreMHz(channel, band);
    // At 20 MHz, channel 1 covers 2401 to 2423 and channel 6 covers 2426 to 2448, so they stay
    // clear of each other.
    const std::int64_t half = widthMHz >= 40 ? 31 : 11;
    return {centre - half, centre + half};
  }
  const auto covered = block();
  return {centreMHz(covered.front(), band) - 10, centreMHz(covered.back(), band) + 10};
}

bool WiFiChannelInfo::overlaps(const WiFiChannelInfo& other) const {
  if (band != other.band) return false;
  const auto [low, high] = span();
  const auto [otherLow, otherHigh] = other.span();
  // Strict comparison lets neighbours touch: channel 36 ends at 5190, where 40 begins.
  return otherLow < high && low < otherHigh;
}

}  // namespace ombrelith::core
