#pragma once

// The look of the next-computer report that its page and the History
// page's banner share: the page's measures, the report gradient, its greys
// and the colour, title and symbol of each kind of computer and each fit.

#include <QColor>
#include <array>
#include <string>
#include <string_view>

#include "Core/Reports/UpgradeAdvice.h"

namespace ombrelith::ui {

enum class MetricPalette;

namespace NextMacLook {
inline constexpr double pageWidth = 612, pageHeight = 792, pagePadding = 36, gap = 10;
// The two colours of the report gradient, top-leading to bottom-trailing.
const std::array<QColor, 2>& gradient();
QColor grey(double white);
QColor kindColor(core::UpgradeAdvice::Kind kind, MetricPalette palette);
std::string kindTitle(core::UpgradeAdvice::Kind kind);
std::string_view kindSymbol(core::UpgradeAdvice::Kind kind);
std::string fitLabel(core::UpgradeAdvice::Fit fit);
QColor fitColor(core::UpgradeAdvice::Fit fit);
}  // namespace NextMacLook

}  // namespace ombrelith::ui
