/*
 * Judges how crowded the current Wi-Fi channel is and whether another would be quieter. analyze
 * removes the likely echo of the own network, keeps the networks on the same band, and sorts them
 * into same-channel and overlapping. Their weighted sum gives the level, and the same measure is
 * then applied to each candidate channel, so that the loads can be compared.
 */
#include "Core/Network/WiFiCrowding.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace ombrelith::core {

std::vector<NearbyNetwork> WiFiCrowding::competing() const {
  std::vector<NearbyNetwork> out = sameChannel;
  out.insert(out.end(), overlapping.begin(), overlapping.end());
  return out;
}

int WiFiCrowding::loudCount() const {
  int count = 0;
  for (const auto* list : {&sameChannel, &overlapping})
    for (const auto& n : *list)
      if (n.rssi >= loudRSSI) ++count;
  return count;
}

double WiFiCrowding::weight(int rssi) {
  // The limits are tested from the loudest down, so loudRSSI must lie above audibleRSSI.
  if (rssi >= loudRSSI) return loudWeight;
  if (rssi >= audibleRSSI) return audibleWeight;
  return faintWeight;
}

double WiFiCrowding::load(const WiFiChannelInfo& channel, const std::vector<NearbyNetwork>& among) {
  double sum = 0;
  for (const auto& n : among)
    if (n.channel.band == channel.band && n.channel.overlaps(channel)) sum += weight(n.rssi);
  return sum;
}

// Drops at most one network: the one on the own channel whose signal is closest to the own. At
// -50, with -52 and -70 heard there, the gaps are 2 and 20, so only the first can go, and only if
// its gap is within the tolerance.
std::vector<NearbyNetwork> WiFiCrowding::othersHeard(const WiFiScan& scan) {
  std::vector<NearbyNetwork> out = scan.heard;
  std::optional<std::size_t> nearest;
  long long nearestGap = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& n = out[i];
    if (n.channel.band != scan.own.band || n.channel.channel != scan.own.channel) continue;
    const long long gap = std::llabs(static_cast<long long>(n.rssi) - scan.ownRSSI);
    if (!nearest || gap < nearestGap) {
      nearest = i;
      nearestGap = gap;
    }
  }
  if (nearest && nearestGap <= echoToleranceDB) out.erase(out.begin() + static_cast<std::ptrdiff_t>(*nearest));
  return out;
}

std::vector<WiFiChannelInfo> WiFiCrowding::candidates(const WiFiScan& scan) {
  using Band = WiFiChannelInfo::Band;
  const Band band = scan.own.band;
  const int width = scan.own.widthMHz;
  const std::size_t g = static_cast<std::size_t>(WiFiChannelInfo::groupSize(width));
  auto allowed = [&](int channel) {
    // An empty set means no restriction. Each channel is looked up on its own as a 20 MHz entry,
    // whatever the width in use.
    return scan.allowed.empty() || scan.allowed.contains(WiFiChannelInfo{channel, band, 20});
  };

  std::vector<WiFiChannelInfo> out;
  if (band == Band::ghz2) {
    for (int channel : quietChannels2GHz)
      if (allowed(channel)) out.push_back({channel, band, 20});
    return out;
  }

  auto addBlocks = [&](const std::vector<int>& run) {
    // Leftover channels that cannot fill a block are not offered: with g at 8, the twelve channels
    // from 100 to 144 give one block and the last four are skipped. g must be at least 1, or the
    // loop would not advance.
    for (std::size_t start = 0; start + g <= run.size(); start += g) {
      const auto first = run.begin() + static_cast<std::ptrdiff_t>(start);
      const auto last = first + static_cast<std::ptrdiff_t>(g);
      // A block is left out only when all its channels lie in the radar range; one partly outside
      // it stays.
      if (band == Band::ghz5 &&
          std::all_of(first, last, [](int c) { return c >= radarLow && c <= radarHigh; }))
        continue;
      if (!std::all_of(first, last, allowed)) continue;
      out.push_back({*first, band, width});
    }
  };
  if (band == Band::ghz5)
    for (const auto& run : WiFiChannelInfo::fiveGHzRuns()) addBlocks(run);
  else
    addBlocks(WiFiChannelInfo::sixGHzChannels());
  return out;
}

std::optional<int> WiFiCrowding::suggestionFor(const WiFiScan& scan, const std::vector<NearbyNetwork>& sameBand,
                                            Level level, double ownLoad) {
  if (level == Level::clear) return std::nullopt;
  std::optional<WiFiChannelInfo> best;
  double bestLoad = 0;
  for (const auto& candidate : candidates(scan)) {
    // A channel that overlaps the current one would share its neighbours, so it is no way out.
    if (candidate.overlaps(scan.own)) continue;
    const double l = load(candidate, sameBand);
    // Equal loads go to the lower channel number, so the result does not depend on the order of
    // the candidates.
    if (!best || l < bestLoad || (l == bestLoad && candidate.channel < best->channel)) {
      best = candidate;
      bestLoad = l;
    }
  }
  // The gain must reach the margin; a channel that is only slightly quieter is not suggested.
  if (best && bestLoad <= ownLoad - suggestionMargin) return best->channel;
  return std::nullopt;
}

WiFiCrowding WiFiCrowding::analyze(const WiFiScan& scan) {
  const auto others = othersHeard(scan);
  std::vector<NearbyNetwork> sameBand;
  for (const auto& n : others)
    if (n.channel.band == scan.own.band) sameBand.push_back(n);

  WiFiCrowding out;
  out.own = scan.own;
  for (const auto& n : sameBand) {
    // A network on the own channel is not listed as overlapping as well, so competing holds no
    // network twice.
    if (n.channel.channel == scan.own.channel) out.sameChannel.push_back(n);
    else if (n.channel.overlaps(scan.own)) out.overlapping.push_back(n);
  }
  const double ownLoad = load(scan.own, sameBand);
  if (out.sameChannel.empty() && out.overlapping.empty()) out.level = Level::clear;
  else out.level = ownLoad >= crowdedLoad ? Level::crowded : Level::light;

  std::map<int, ChannelLoad> byChannel;
  for (const auto& n : sameBand) {
    const int number = n.channel.channel;
    // The row starts with no networks, because the increment below counts the first one too. The
    // strongest signal starts from a real reading, since a start at 0 would beat the usual
    // negative values.
    auto [it, inserted] = byChannel.try_emplace(number, ChannelLoad{number, 0, n.rssi, number == scan.own.channel,
                                                                    false});
    ChannelLoad& row = it->second;
    ++row.networks;
    row.strongest = std::max(row.strongest, n.rssi);
    if (number != scan.own.channel && n.channel.overlaps(scan.own)) row.overlapsYours = true;
  }
  for (const auto& [number, row] : byChannel) out.channels.push_back(row);

  out.otherBands = static_cast<int>(others.size() - sameBand.size());
  out.suggestion = suggestionFor(scan, sameBand, out.level, ownLoad);
  return out;
}

}  // namespace ombrelith::core
