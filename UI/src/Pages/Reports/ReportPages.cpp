/*
 * Draws the two pages of the usage report with QPainter, for the PDF and for the view on screen
 * alike. drawReportPage picks the page; each page starts with drawFrame, which paints header and
 * footer and returns where the body begins. From there the parts are stacked downward: a drawing
 * helper takes its top position and returns the height it used, and the page adds that to y. Text
 * is measured against the painter's own device, so measured and drawn sizes agree. The tile texts
 * are made apart from the drawing, in ReportFirstPage::tiles.
 */
#include "UI/Pages/Reports/ReportPages.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Reports/ReportTexts.h"

namespace ombrelith::ui {

namespace {

// The printed page's own look, in points: a report is the same on every
// desktop and in either scheme, so its sizes and its two tints are fixed
// here rather than following the appearance choices.
namespace ReportLook {
constexpr double inset = 36;
constexpr double itemSpacing = 16;
constexpr double tileSpacing = 10;
constexpr double tileInset = 10;
// Applies to a tile's content without its insets, so the lowest tile is 52 + 2 * 10 = 72 high.
constexpr double tileMinimumHeight = 52;
constexpr double tileCorner = 8;
// Covers the plot and the day labels under it, but not the chart's heading.
constexpr double chartHeight = 150;
// Width of the column in which a ranking's "1." and "2." are right-aligned.
constexpr double positionBox = 14;
const QColor tileFill = QColor::fromRgbF(0.96, 0.96, 0.96);
const QColor barFill = QColor::fromRgbF(0.18, 0.48, 1.0);
// Takes the label color of the light scheme even on a dark desktop, since the paper is white.
QColor ink() { return Tokens::Colors::label(ColorScheme::light); }
QColor dimmed() { return Tokens::Colors::secondaryLabel(ColorScheme::light); }
}  // namespace ReportLook

constexpr const char* reportDash = "\u2013";

QFont reportFont(double points, QFont::Weight weight = QFont::Normal) {
  QFont font = QApplication::font();
  font.setPointSizeF(points);
  font.setWeight(weight);
  return font;
}

QString reportQ(const std::string& text) { return QString::fromStdString(text); }

// Passing the device matters: at 72 dots an inch a 10 point font is 10 units in size, while at 96
// it would be about 13.3 and the layout would no longer fit what's drawn.
double lineHeight(QPainter& painter, const QFont& font) { return QFontMetricsF(font, painter.device()).height(); }

double textWidth(QPainter& painter, const QFont& font, const QString& text) {
  return QFontMetricsF(font, painter.device()).horizontalAdvance(text);
}

// One line, cut off at its end when wider than the box; returns its height.
double drawReportLine(QPainter& painter, const QFont& font, const QColor& color, QRectF box, const QString& text,
                      Qt::Alignment alignment = Qt::AlignLeft) {
  const QFontMetricsF metrics(font, painter.device());
  // Callers pass a box of height 0; the font sets the real height here, and the same value is
  // returned for stacking.
  box.setHeight(metrics.height());
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(box, alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(text, Qt::ElideRight, box.width()));
  return metrics.height();
}

// The lines a text wraps into at a width, at most `maximumLines` of them
// (0: all), the last one cut off at its end when the text goes on.
std::vector<QString> wrappedLines(QPainter& painter, const QFont& font, const QString& text, double width,
                                  int maximumLines) {
  // Qt's text layout finds the breaks and the caller draws the lines one by one. A line's length
  // is known only after setLineWidth, and the next createLine continues from there, so the order
  // inside the loop matters.
  std::vector<QString> lines;
  QTextLayout layout(text, font, painter.device());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last allowed line takes the whole remaining text and lets elidedText shorten it, which
    // leaves it unchanged if it fits. With a maximum of 2, the first line wraps normally and the
    // second holds everything after it.
    if (maximumLines > 0 && static_cast<int>(lines.size()) == maximumLines - 1) {
      const QString rest = text.mid(line.textStart());
      lines.push_back(QFontMetricsF(font, painter.device()).elidedText(rest, Qt::ElideRight, width));
      break;
    }
    // Trimming drops the space at which the line was broken.
    lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

// Wraps with the same function as drawWrapped, so a height measured beforehand matches the drawing
// as long as text, font, width and maximum are the same.
double wrappedHeight(QPainter& painter, const QFont& font, const QString& text, double width, int maximumLines) {
  return static_cast<double>(wrappedLines(painter, font, text, width, maximumLines).size()) * lineHeight(painter, font);
}

double drawWrapped(QPainter& painter, const QFont& font, const QColor& color, QPointF at, double width,
                   const QString& text, int maximumLines = 0) {
  double y = at.y();
  for (const auto& line : wrappedLines(painter, font, text, width, maximumLines))
    y += drawReportLine(painter, font, color, QRectF(at.x(), y, width, 0), line);
  return y - at.y();
}

// The frame around a page body: header, body, footer at the bottom inset.
// Returns where the body begins.
double drawFrame(QPainter& painter, const core::UsageReport& report, int page, const core::LocalCalendar& calendar) {
  // Fills the whole page first, so this has to run before anything else is drawn on it.
  painter.fillRect(QRectF(0, 0, ReportPageSize::width, ReportPageSize::height), Qt::white);
  const double left = ReportLook::inset;
  const double width = ReportPageSize::width - 2 * ReportLook::inset;
  const double top = ReportLook::inset;

  const QFont title = reportFont(20, QFont::DemiBold);
  const QFont subtitle = reportFont(10);
  std::string sub = reportRange(report, calendar);
  if (report.mac) sub += " \u00B7 " + *report.mac;
  const double textHeight = lineHeight(painter, title) + 1.5 + lineHeight(painter, subtitle);
  // The header is as high as its two text lines or the 30 of the icon, whichever is more, and the
  // lower of the two is centered. Text 37.5 high puts the icon (37.5 - 30) / 2 = 3.75 below the
  // header's top, before rounding down to whole units.
  const double headerHeight = std::max(30.0, textHeight);
  // The app's icon leads the header when the program has one.
  const QIcon icon = QApplication::windowIcon();
  double textLeft = left;
  if (!icon.isNull()) {
    icon.paint(&painter, QRect(static_cast<int>(left), static_cast<int>(top + (headerHeight - 30) / 2), 30, 30));
    // The text moves right by the icon and a gap of 10. Without an icon it starts at the inset.
    textLeft += 30 + 10;
  }
  double y = top + (headerHeight - textHeight) / 2;
  const double textWidthLeft = left + width - textLeft;
  y += drawReportLine(painter, title, ReportLook::ink(), QRectF(textLeft, y, textWidthLeft, 0),
                      reportQ(reportTitle(report)));
  y += 1.5;
  drawReportLine(painter, subtitle, ReportLook::dimmed(), QRectF(textLeft, y, textWidthLeft, 0), reportQ(sub));

  const QFont footer = reportFont(8);
  const double footerTop = ReportPageSize::height - ReportLook::inset - lineHeight(painter, footer);
  // The total is written out as 2, matching the two pages that ReportPDF::pdfData draws.
  const QString pageText = QString::number(page) + QStringLiteral(" / 2");
  // The page number is measured first, so that the sentence on the left is cut off 8 units before
  // it.
  const double pageWidth = textWidth(painter, footer, pageText);
  drawReportLine(
      painter, footer, ReportLook::dimmed(), QRectF(left, footerTop, width - pageWidth - 8, 0),
      reportQ(uiText("Made by Ombrelith from this computer's own history. Nothing in it left the computer.")));
  drawReportLine(painter, footer, ReportLook::dimmed(), QRectF(left, footerTop, width, 0), pageText, Qt::AlignRight);
  return top + headerHeight + ReportLook::itemSpacing;
}

// The fonts are built from the application font when a TileFonts is created, so one has to be made
// after QApplication exists.
struct TileFonts {
  QFont title = reportFont(8.5, QFont::Medium);
  QFont value = reportFont(16, QFont::DemiBold);
  QFont note = reportFont(8.5);
};

// Must add up the same parts as drawTile: title, gap of 2, value, and for a note another gap of 2
// and at most two lines. With line heights of 11 and 20, a two-line note gives 11 + 2 + 20 + 2 +
// 22 = 57, so the tile is 77 high; without the note, 33 is raised to 52 and the tile is 72.
double tileHeight(QPainter& painter, const ReportTile& tile, double width, const TileFonts& fonts) {
  const double inner = width - 2 * ReportLook::tileInset;
  double content = lineHeight(painter, fonts.title) + 2 + lineHeight(painter, fonts.value);
  if (tile.note) content += 2 + wrappedHeight(painter, fonts.note, reportQ(*tile.note), inner, 2);
  return std::max(ReportLook::tileMinimumHeight, content) + 2 * ReportLook::tileInset;
}

// Fills the box it's given, which can be higher than the tile's own content when its neighbor in
// the row is higher. The text starts at the top, so titles in a row line up.
void drawTile(QPainter& painter, const ReportTile& tile, QRectF box, const TileFonts& fonts) {
  QPainterPath shape;
  shape.addRoundedRect(box, ReportLook::tileCorner, ReportLook::tileCorner);
  painter.fillPath(shape, ReportLook::tileFill);
  const double inner = box.width() - 2 * ReportLook::tileInset;
  double y = box.top() + ReportLook::tileInset;
  const double x = box.left() + ReportLook::tileInset;
  y += drawReportLine(painter, fonts.title, ReportLook::dimmed(), QRectF(x, y, inner, 0), reportQ(tile.title)) + 2;
  y += drawReportLine(painter, fonts.value, ReportLook::ink(), QRectF(x, y, inner, 0), reportQ(tile.value));
  if (tile.note)
    drawWrapped(painter, fonts.note, ReportLook::dimmed(), QPointF(x, y + 2), inner, reportQ(*tile.note), 2);
}

// Marks for a value axis from 0: a step of 1, 2 or 5 times a power of ten
// giving at most five intervals up to the highest value.
std::vector<double> chartMarks(double highest) {
  // The floor of 1 keeps the logarithm below defined for a period without any load, and keeps the
  // top mark above 0 for the division in the chart.
  highest = std::max(highest, 1.0);
  // For 37, rough is 9.25 and power is 1. Steps of 1, 2 and 5 would give more than five intervals,
  // so the step becomes 10 and the marks are 0, 10, 20, 30 and 40. For 50, power is 10 and the
  // first step already gives exactly five.
  const double rough = highest / 4;
  const double power = std::pow(10, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (highest / step <= 5) break;
  }
  std::vector<double> marks;
  // Runs on until a mark reaches the highest value. The factor just under 1 keeps rounding from
  // adding another mark when the value lies on one: for 50 with a step of 10 the limit is 59.99,
  // so 60 stays out.
  for (double value = 0; value < highest + step * 0.999; value += step) marks.push_back(value);
  return marks;
}

// Needs at least one day, because the plot's width is divided by the number of days;
// ReportFirstPage::draw checks that first. Returns the heading, its gap and the full chartHeight.
double drawProcessorChart(QPainter& painter, const core::UsageReport& report, QPointF at, double width,
                          const core::LocalCalendar& calendar) {
  double y = at.y();
  y += drawReportLine(painter, reportFont(11, QFont::DemiBold), ReportLook::ink(), QRectF(at.x(), y, width, 0),
                      reportQ(uiText("Processor, day by day")));
  y += 6;
  const QFont axis = reportFont(8);
  double highest = 0;
  // A day whose average isn't finite counts as 0 here and in the bars, so it can't upset the
  // scale.
  for (const auto& day : report.dailyCPU) highest = std::max(highest, std::isfinite(day.average) ? day.average : 0);
  const auto marks = chartMarks(highest);
  // The value labels stand to the right of the plot, so the widest of them has to be known before
  // the plot's width is.
  double labelWidth = 0;
  for (const double mark : marks)
    labelWidth = std::max(labelWidth, textWidth(painter, axis, reportQ(core::Formatters::percent(mark, 0))));
  const double axisHeight = lineHeight(painter, axis) + 2;
  // Starts half a label line down, because the top mark's label is centered on its grid line and
  // would otherwise reach into the heading. With a label line of 10, the plot is 150 - 12 - 5 =
  // 133 high.
  const QRectF plot(at.x(), y + lineHeight(painter, axis) / 2, width - labelWidth - 6,
                    ReportLook::chartHeight - axisHeight - lineHeight(painter, axis) / 2);
  const double top = marks.back();
  painter.setPen(QPen(ReportLook::dimmed(), 0.5));
  for (const double mark : marks) {
    const double my = plot.bottom() - mark / top * plot.height();
    // Set again for each mark, since drawReportLine leaves the painter with the label's color.
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawLine(QPointF(plot.left(), my), QPointF(plot.right(), my));
    drawReportLine(painter, axis, ReportLook::dimmed(),
                   QRectF(plot.right() + 6, my - lineHeight(painter, axis) / 2, labelWidth, 0),
                   reportQ(core::Formatters::percent(mark, 0)));
  }
  const auto count = report.dailyCPU.size();
  const double slot = plot.width() / static_cast<double>(count);
  // Up to eight days are all labeled; beyond that each seventh is, so 30 days get labels at
  // positions 0, 7, 14, 21 and 28. The label's box spans as many slots as the labels are apart.
  const std::size_t labelEvery = count <= 8 ? 1 : 7;
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& day = report.dailyCPU[i];
    const double value = std::isfinite(day.average) ? std::max(0.0, day.average) : 0;
    // With a top mark of 40 and a plot 133 high, a day at 30 gives a bar of 30 / 40 * 133 = 99.75.
    // The bar takes the middle 80 percent of its slot.
    const double height = value / top * plot.height();
    const QRectF bar(plot.left() + slot * static_cast<double>(i) + slot * 0.1, plot.bottom() - height, slot * 0.8,
                     height);
    if (height > 0) {
      QPainterPath shape;
      // The corner radius is held to half the bar's width and height, so a very low bar keeps a
      // proper shape.
      shape.addRoundedRect(bar, std::min(2.0, bar.width() / 2), std::min(2.0, height / 2));
      painter.fillPath(shape, ReportLook::barFill);
    }
    if (i % labelEvery == 0)
      drawReportLine(painter, axis, ReportLook::dimmed(),
                     QRectF(plot.left() + slot * static_cast<double>(i), plot.bottom() + 2, slot * labelEvery, 0),
                     reportQ(HistoryDates::skeleton(day.day, calendar, u"MMMd")));
  }
  return y + ReportLook::chartHeight - at.y();
}

double drawBusiestHour(QPainter& painter, const core::UsageReport::Peak& peak, QPointF at, double width,
                       const core::LocalCalendar& calendar) {
  double y = at.y();
  y += drawReportLine(painter, reportFont(11, QFont::DemiBold), ReportLook::ink(), QRectF(at.x(), y, width, 0),
                      reportQ(uiText("The busiest hour")));
  y += 4;
  y += drawWrapped(painter, reportFont(10), ReportLook::ink(), QPointF(at.x(), y), width,
                   reportQ(ReportFirstPage::busiestHourSentence(peak, calendar)));
  // The line naming the apps is left out, with its gap, when the peak has none.
  if (!peak.apps.empty()) {
    std::vector<std::string> items;
    for (const auto& app : peak.apps) items.push_back(app.app.name + " " + core::Formatters::percent(app.value, 1));
    y += 4;
    y += drawWrapped(painter, reportFont(10), ReportLook::dimmed(), QPointF(at.x(), y), width,
                     reportQ(uiText("Working hardest: %@", core::Formatters::andList(items))));
  }
  return y - at.y();
}

std::string reportHours(double seconds) { return core::Formatters::hoursAndMinutes(seconds, 2); }

// A dash sets a missing value apart from a measured 0%.
std::string reportPercentOrDash(const std::optional<double>& value) {
  return value ? core::Formatters::percent(*value, 0) : std::string(reportDash);
}

// One ranking cell; returns its height (drawn only with `draw`).
double rankingCell(QPainter& painter, bool draw, QRectF box, const std::string& title,
                   const std::vector<core::AppTotal>& apps, const std::function<std::string(double)>& value) {
  // y moves on in the same steps whether or not anything is drawn, so a measuring call returns the
  // height that drawing would take. A new element has to advance y outside the draw checks.
  const QFont heading = reportFont(11, QFont::DemiBold);
  const QFont row = reportFont(9.5);
  double y = box.top();
  const double headingHeight = lineHeight(painter, heading);
  if (draw) drawReportLine(painter, heading, ReportLook::ink(), QRectF(box.left(), y, box.width(), 0), reportQ(title));
  y += headingHeight;
  const double rowHeight = lineHeight(painter, row);
  // An empty ranking takes the height of one row for its note.
  if (apps.empty()) {
    y += 4;
    if (draw)
      drawReportLine(painter, row, ReportLook::dimmed(), QRectF(box.left(), y, box.width(), 0),
                     reportQ(uiText("Not enough history yet.")));
    y += rowHeight;
  }
  for (std::size_t i = 0; i < apps.size(); ++i) {
    y += 4;
    if (draw) {
      const QString figure = reportQ(value(apps[i].value));
      const double figureWidth = textWidth(painter, row, figure);
      drawReportLine(painter, row, ReportLook::dimmed(), QRectF(box.left(), y, ReportLook::positionBox, 0),
                     QString::number(i + 1) + QLatin1Char('.'), Qt::AlignRight);
      const double nameLeft = box.left() + ReportLook::positionBox + 6;
      // The name gets what's left between the position and the figure, with 16 kept free before
      // the figure. In a box 262 wide with a figure of 60, that's 262 - 60 - 16 - 20 = 166. A very
      // wide figure would make it negative, hence the lower limit of 0.
      const double nameWidth = std::max(0.0, box.right() - figureWidth - 6 - 4 - 6 - nameLeft);
      drawReportLine(painter, row, ReportLook::ink(), QRectF(nameLeft, y, nameWidth, 0), reportQ(apps[i].app.name));
      drawReportLine(painter, row, ReportLook::dimmed(), QRectF(box.left(), y, box.width(), 0), figure, Qt::AlignRight);
    }
    y += rowHeight;
  }
  return y - box.top();
}

double countList(QPainter& painter, QPointF at, double width, const std::string& title,
                 const std::vector<core::UsageReport::Count>& counts, const std::string& empty) {
  const QFont heading = reportFont(11, QFont::DemiBold);
  const QFont row = reportFont(9.5);
  double y = at.y();
  y += drawReportLine(painter, heading, ReportLook::ink(), QRectF(at.x(), y, width, 0), reportQ(title));
  if (counts.empty()) {
    y += 4;
    y += drawReportLine(painter, row, ReportLook::dimmed(), QRectF(at.x(), y, width, 0), reportQ(empty));
  }
  // Takes the counts in the order given and stops at countRows; the entries left out aren't
  // mentioned here.
  for (std::size_t i = 0; i < counts.size() && i < ReportSecondPage::countRows; ++i) {
    y += 4;
    const QString figure = reportQ(core::Formatters::number(static_cast<double>(counts[i].count), 0));
    const double figureWidth = textWidth(painter, row, figure);
    drawReportLine(painter, row, ReportLook::ink(), QRectF(at.x(), y, std::max(0.0, width - figureWidth - 8), 0),
                   reportQ(counts[i].name));
    // Name and figure share a line, so only this second call moves y.
    y += drawReportLine(painter, row, ReportLook::dimmed(), QRectF(at.x(), y, width, 0), figure, Qt::AlignRight);
  }
  return y - at.y();
}

}  // namespace

// Gives seven tiles, or eight when time on battery is known. The order of the list is the order on
// the page, left to right and then down.
std::vector<ReportTile> ReportFirstPage::tiles(const core::UsageReport& report) {
  std::vector<ReportTile> tiles;
  std::optional<std::string> activeNote;
  // The change against the previous period is noted only if that period had at least 3,600
  // seconds, an hour, in use; against a few minutes a percentage would say little.
  if (report.previousActiveSeconds && *report.previousActiveSeconds >= 3'600) {
    if (const auto change = report.activeChange()) activeNote = changeText(*change);
  }
  tiles.push_back({uiText("Time in use"), reportHours(report.activeSeconds), activeNote});
  // Translator: report tile, CPU.
  tiles.push_back({uiText("Processor"), reportPercentOrDash(report.averageCPU),
                   report.peakCPU
                       ? std::optional(uiText("on average; peak %@", core::Formatters::percent(*report.peakCPU, 0)))
                       : std::nullopt});
  tiles.push_back(
      {uiText("Memory pressure"), reportPercentOrDash(report.averageMemoryPressure),
       report.peakSwapBytes && *report.peakSwapBytes > 0
           ? std::optional(uiText("on average; swap up to %@", core::Formatters::memory(*report.peakSwapBytes)))
           : std::nullopt});
  tiles.push_back({uiText("Written to disk"), core::Formatters::bytes(report.writtenBytes), std::nullopt});
  tiles.push_back({uiText("Network data"), core::Formatters::bytes(report.networkBytes), std::nullopt});
  // Translator: report tile, average sleep per night.
  tiles.push_back({uiText("Sleep"),
                   report.averageSleepSeconds ? reportHours(*report.averageSleepSeconds) : std::string(reportDash),
                   report.averageSleepSeconds ? std::optional(uiText("asleep per night, on average")) : std::nullopt});
  // Battery health is a note on this tile, so it doesn't show when the time on battery is unknown.
  if (report.onBatterySeconds) {
    tiles.push_back(
        {uiText("On battery"), reportHours(*report.onBatterySeconds),
         report.batteryHealthPercent
             ? std::optional(uiText("Battery health %@", core::Formatters::percent(*report.batteryHealthPercent, 0)))
             : std::nullopt});
  }
  // Adds up the counts of all entries, not the number of entries: alerts with 3 and 2 and a crash
  // with 1 make 6. It can exceed the sum of the rows on the second page, which are limited to
  // countRows.
  std::int64_t problems = 0;
  for (const auto& alert : report.alerts) problems += alert.count;
  for (const auto& crash : report.crashes) problems += crash.count;
  // Translator: report tile, alerts and crashes.
  tiles.push_back({uiText("Problems"), core::Formatters::number(static_cast<double>(problems), 0),
                   uiText("alerts and app crashes")});
  return tiles;
}

std::string ReportFirstPage::busiestHourSentence(const core::UsageReport::Peak& peak,
                                                 const core::LocalCalendar& calendar) {
  const std::string hour = HistoryDates::skeleton(peak.start, calendar, u"EEEEMMMdj");
  return uiText("%@: the processor averaged %@.", hour, core::Formatters::percent(peak.cpuPercent, 0));
}

// Lays the tiles out two to a row, then adds the chart and the busiest hour if the report has
// them. A missing part leaves no gap, because the spacing is added together with the part.
void ReportFirstPage::draw(QPainter& painter, const core::UsageReport& report, const core::LocalCalendar& calendar) {
  double y = drawFrame(painter, report, 1, calendar);
  const double left = ReportLook::inset;
  const double width = ReportPageSize::width - 2 * ReportLook::inset;
  const TileFonts fonts;
  const auto all = tiles(report);
  const double cell = (width - ReportLook::tileSpacing) / 2;
  for (std::size_t i = 0; i < all.size(); i += 2) {
    // Both tiles of a row are measured before either is drawn, so the two get the height of the
    // higher one. With seven tiles the last row holds one, which the bounds checks allow for.
    double row = tileHeight(painter, all[i], cell, fonts);
    if (i + 1 < all.size()) row = std::max(row, tileHeight(painter, all[i + 1], cell, fonts));
    drawTile(painter, all[i], QRectF(left, y, cell, row), fonts);
    if (i + 1 < all.size())
      drawTile(painter, all[i + 1], QRectF(left + cell + ReportLook::tileSpacing, y, cell, row), fonts);
    // Adds the gap only between rows; after the last one the next part brings its own spacing.
    y += row + (i + 2 < all.size() ? ReportLook::tileSpacing : 0);
  }
  if (!report.dailyCPU.empty()) {
    y += ReportLook::itemSpacing;
    y += drawProcessorChart(painter, report, QPointF(left, y), width, calendar);
  }
  if (report.peak) {
    y += ReportLook::itemSpacing;
    drawBusiestHour(painter, *report.peak, QPointF(left, y), width, calendar);
  }
}

void ReportSecondPage::draw(QPainter& painter, const core::UsageReport& report, const core::LocalCalendar& calendar) {
  double y = drawFrame(painter, report, 2, calendar);
  const double left = ReportLook::inset;
  const double width = ReportPageSize::width - 2 * ReportLook::inset;
  const double cell = (width - 16) / 2;
  struct Ranking {
    std::string title;
    // Points into the report instead of copying the lists, which holds because the report outlives
    // this call.
    const std::vector<core::AppTotal>* apps;
    std::function<std::string(double)> value;
  };
  // The formatters differ because the values do: seconds in front, percentages for processor and
  // energy, and memory amounts.
  const std::vector<Ranking> rankings{
      {uiText("In front the longest"), &report.inFront, [](double v) { return reportHours(v); }},
      {uiText("Most processor"), &report.byCPU,
       [](double v) { return uiText("%@ on average", core::Formatters::percent(v, 1)); }},
      {uiText("Most memory"), &report.byMemory,
       [](double v) { return uiText("%@ on average", core::Formatters::memory(v)); }},
      {uiText("Most energy"), &report.byEnergy,
       [](double v) { return uiText("%@ of all", core::Formatters::percent(v, 0)); }},
  };
  for (std::size_t i = 0; i < rankings.size(); i += 2) {
    double row = 0;
    // Takes two rankings at a time without a bounds check, so the list above has to keep an even
    // number of entries.
    for (std::size_t j = i; j < i + 2; ++j) {
      const QRectF box(left + static_cast<double>(j - i) * (cell + 16), y, cell, 0);
      // The box has height 0, since a cell finds its own height; the higher cell of the pair
      // decides where the next row starts.
      row = std::max(row, rankingCell(painter, true, box, rankings[j].title, *rankings[j].apps, rankings[j].value));
    }
    y += row + 16;
  }
  y +=
      countList(painter, QPointF(left, y), width, uiText("Alerts"), report.alerts, uiText("No alerts in this period."));
  y += ReportLook::itemSpacing;
  countList(painter, QPointF(left, y), width, uiText("App crashes"), report.crashes,
            uiText("No app crashed in this period."));
}

// save and restore keep one page's pen, font and hints from carrying over to the next. A page
// number other than 1 draws the second page.
void drawReportPage(QPainter& painter, const core::UsageReport& report, int page, const core::LocalCalendar& calendar) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  if (page == 1)
    ReportFirstPage::draw(painter, report, calendar);
  else
    ReportSecondPage::draw(painter, report, calendar);
  painter.restore();
}

ReportPageView::ReportPageView(core::UsageReport report, int page, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), page_(page) {
  setFixedSize(ReportPageSize::width, ReportPageSize::height);
}

// Goes through the same drawReportPage as the PDF, so the view can't drift from the printed
// layout.
void ReportPageView::paintEvent(QPaintEvent*) {
  // Drawn into an image of 72 dots an inch, as on the PDF page, so the
  // printed point sizes hold on screen too.
  const double ratio = devicePixelRatioF();
  QImage image(QSize(ReportPageSize::width, ReportPageSize::height) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // Converts dots an inch to dots a meter: at a ratio of 1, 72 / 0.0254 is 2834.6, rounded to
  // 2835.
  const int dotsPerMeter = static_cast<int>(std::lround(72.0 * ratio / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(Qt::white);
  {
    // The scope ends this painter before the image is drawn onto the widget.
    QPainter painter(&image);
    drawReportPage(painter, report_, page_);
  }
  QPainter(this).drawImage(QPoint(0, 0), image);
}

}  // namespace ombrelith::ui
