#pragma once

// The next-computer report as one printable US Letter page (612 × 792
// points): the heading, the recommended machine on the report gradient, the
// desk card, one card per need, the average day, the battery strip and the
// provenance foot. Always light, whatever the desktop's scheme. The page
// chooses by itself how much detail fits; with no needs it says there is
// not enough history yet. The sheet shows this page and prints the same
// drawing into the PDF.

#include <QColor>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "UI/Shared/NextMac/NextMacLook.h"
#include "UI/Shared/NextMac/NextMacReport.h"

class QPainter;
class QPaintDevice;

namespace ombrelith::ui {


enum class NeedDetail { full, brief, minimal };

// One of the four arrangements, from the most detailed.
struct NextMacVariant {
  NeedDetail detail = NeedDetail::full;
  bool showsDay = true;
  friend bool operator==(const NextMacVariant&, const NextMacVariant&) = default;
};
inline constexpr std::array<NextMacVariant, 4> nextMacVariants{{{NeedDetail::full, true},
                                                                {NeedDetail::brief, true},
                                                                {NeedDetail::minimal, true},
                                                                {NeedDetail::minimal, false}}};

namespace NextMacTexts {
std::string title();
// "From 30 days on this " and the machine's parts joined by " · ".
std::string subtitle(const NextMacReport& report);
std::vector<std::string> chips(const core::UpgradeAdvice& advice);
// Only for a report with needs from under 72 hours of history.
std::optional<std::string> firstLook(const core::UpgradeAdvice& advice);
std::string provenance();
std::string webAddress();
}  // namespace NextMacTexts

// The drawing itself, in points from the page's top-left corner, on any
// device (a widget, an image, the PDF writer).
namespace NextMacPainting {
// Which arrangement the page uses: the first whose body fits; the last when
// none does. None for a report without needs.
std::optional<NextMacVariant> chosenVariant(const NextMacReport& report, QPaintDevice& device);
// The heights of the body for each arrangement, for tests and the choice.
std::array<double, 4> bodyHeights(const NextMacReport& report, QPaintDevice& device);
double bodyRoom(const NextMacReport& report, QPaintDevice& device);
void paint(QPainter& painter, const NextMacReport& report);
}  // namespace NextMacPainting

class NextMacPage : public QWidget {
  Q_OBJECT

 public:
  explicit NextMacPage(NextMacReport report, QWidget* parent = nullptr);
  void setReport(NextMacReport report);
  const NextMacReport& report() const { return report_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NextMacReport report_;
};

}  // namespace ombrelith::ui
