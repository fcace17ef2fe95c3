/*
 * Counts unlocks per method and lists the methods that occur, most frequent first. Counting
 * indexes an array by enum value, which must run from 0 without gaps.
 */
#include "Core/Privacy/Unlocks.h"

#include <algorithm>

namespace ombrelith::core {

std::vector<UnlockLogReading::MethodCount> UnlockLogReading::byMethod() const {
  constexpr auto methods = allCases<UnlockMethod>();
  std::array<std::int64_t, methods.size()> counts{};
  for (const auto& unlock : unlocks) ++counts[static_cast<std::size_t>(unlock.method)];
  std::vector<MethodCount> out;
  for (auto method : methods)
    if (auto count = counts[static_cast<std::size_t>(method)]; count > 0) out.push_back({method, count});
  // Stable, so methods with equal counts keep their declaration order.
  std::stable_sort(out.begin(), out.end(), [](const MethodCount& a, const MethodCount& b) { return a.count > b.count; });
  return out;
}

}  // namespace ombrelith::core
