#include "Core/Developer/ProjectGlance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

std::vector<ProjectGlance> ProjectGlance::sorted(std::vector<ProjectGlance> glances) {
  // An absent date, or one that is not a number, ranks as the distant past,
  // so the comparison stays a strict weak order.
  auto rank = [](const ProjectGlance& g) {
    const double t = g.lastWorked ? referenceSeconds(*g.lastWorked) : std::numeric_limits<double>::quiet_NaN();
    return std::isnan(t) ? -std::numeric_limits<double>::infinity() : t;
  };
  std::ranges::sort(glances, [&](const ProjectGlance& a, const ProjectGlance& b) {
    const double ra = rank(a), rb = rank(b);
    if (ra != rb) return ra > rb;
    return canonicalLess(a.root, b.root);
  });
  return glances;
}

}  // namespace ombrelith::core
