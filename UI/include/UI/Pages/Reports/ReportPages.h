#pragma once

// The two pages of the usage report, drawn onto a US Letter page of 612 x 792
// points: a frame (header with the title, range and computer, footer with the
// privacy line and the page number) around page 1's figure tiles, processor
// chart and busiest hour, or page 2's app rankings, alerts and crashes. The
// pages are printed matter: always drawn light, whatever the desktop's scheme.
// They draw onto any painter whose device has 72 dots an inch (a PDF page or
// an image made for it), one point to a unit.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/UsageReport.h"

class QPainter;

namespace ombrelith::ui {

struct ReportPageSize {
  static constexpr int width = 612;
  static constexpr int height = 792;
};

// One figure box of the first page: texts shown as they come.
struct ReportTile {
  std::string title;
  std::string value;
  std::optional<std::string> note;
  friend bool operator==(const ReportTile&, const ReportTile&) = default;
};

struct ReportFirstPage {
  // Eight tiles, or seven without a battery figure ("Problems" then seventh).
  static std::vector<ReportTile> tiles(const core::UsageReport& report);
  // "Tuesday, Mar 3, 2 PM: the processor averaged 48%."
  static std::string busiestHourSentence(const core::UsageReport::Peak& peak, const core::LocalCalendar& calendar);
  static void draw(QPainter& painter, const core::UsageReport& report, const core::LocalCalendar& calendar);
};

struct ReportSecondPage {
  // Rows of the count lists beyond these are left out (the first page's
  // "Problems" still counts them).
  static constexpr std::size_t countRows = 8;
  static void draw(QPainter& painter, const core::UsageReport& report, const core::LocalCalendar& calendar);
};

// Page 1 or 2 onto a painter of 72 dots an inch, white page included.
void drawReportPage(QPainter& painter, const core::UsageReport& report, int page,
                    const core::LocalCalendar& calendar = core::LocalCalendar::current());

// One page shown at its printed size, for previews and the gallery.
class ReportPageView : public QWidget {
 public:
  ReportPageView(core::UsageReport report, int page, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {ReportPageSize::width, ReportPageSize::height}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  core::UsageReport report_;
  int page_;
};

}  // namespace ombrelith::ui
