#pragma once

// The five figures the apps of one snapshot are ranked by (processor, memory,
// energy, disk, network): how each is read from an app's sums, how it is
// shown or spoken, and which apps come out on top. Stateless; safe on any
// thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::readouts {

// Stored and encoded as its text ("cpu", "memory"...); any other text names
// no ranking.
enum class AppRanking { cpu, memory, energy, disk, network };

// The ranking's title in the current locale ("CPU", "Memory"...).
std::string title(AppRanking ranking);

// The app's figure: CPU percent; memory bytes; energy in milliwatts (absent
// when the app has none); disk read plus write; network in plus out, a
// missing side counted as 0 and absent only when both are missing.
std::optional<double> value(AppRanking ranking, const core::AppAggregate& app);

// The figure as shown or spoken in a locale (empty: the current one); an
// absent energy or network figure reads as the dash.
std::string formatted(AppRanking ranking, const core::AppAggregate& app, std::string_view locale = {});

// At most `limit` apps (none for a limit of 0 or below), largest figure
// first, apps without the figure last; equal figures in name order, then by
// id. Without `includingSystem` the system-kind identities (the whole
// machine, other users) are left out.
std::vector<core::AppAggregate> rank(AppRanking ranking, std::vector<core::AppAggregate> apps, std::int64_t limit,
                                     bool includingSystem);

}  // namespace ombrelith::readouts

template <>
struct ombrelith::core::EnumCases<ombrelith::readouts::AppRanking> {
  using R = ombrelith::readouts::AppRanking;
  static constexpr std::array<std::pair<R, std::string_view>, 5> values{
      {{R::cpu, "cpu"}, {R::memory, "memory"}, {R::energy, "energy"}, {R::disk, "disk"}, {R::network, "network"}}};
};
