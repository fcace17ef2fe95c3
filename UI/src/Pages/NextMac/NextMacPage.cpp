/*
 * Lays out and paints a one-page report that advises what to look for in a next computer, working
 * from the history held in a NextMacReport. The page is a stack of blocks, and each block function
 * takes a Pen and returns the height it needs, so measuring and drawing go through the same
 * arithmetic. Painting starts with the header, works out the room left above the footer, and takes
 * the first variant whose measured body fits that room. When the advice holds no needs, a short
 * message takes the place of the body. The widget keeps the report and hands its painter to the
 * same paint function that any other QPainter can use.
 */
#include "UI/Pages/NextMac/NextMacPage.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/ProductLinks.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

using Advice = core::UpgradeAdvice;
using Kind = core::UpgradeAdvice::Kind;
using Fit = core::UpgradeAdvice::Fit;


namespace NextMacTexts {

// Translator: Report title: what to look for in a new computer
std::string title() { return uiText("Your next computer"); }

// The parts are joined with middle dots before they go into the translated sentence, so a
// translator places the whole list as one piece. A disk capacity of 0 counts as unknown and drops
// its part together with the dot in front of it.
std::string subtitle(const NextMacReport& report) {
  std::string parts = report.macName + " · " + report.chip + " · " + core::Formatters::memory(report.installedMemory);
  if (report.diskCapacity != 0) parts += " · " + core::Formatters::bytes(report.diskCapacity);
  // Translator: Report subtitle: days of history, then this computer's name, processor, memory and disk
  return uiText("From %lld days on this %@", report.days, parts);
}

// Builds the short labels of the hero plate in the order processor, memory, storage. A label is
// left out when its verdict is missing, so the list can be empty and drawHero has to allow for
// that.
std::vector<std::string> chips(const Advice& advice) {
  std::vector<std::string> list;
  if (advice.need(Kind::processor)) list.push_back(core::UpgradeText::chip(advice.chip));
  // A verdict of 0 means there is nothing to recommend, so no label such as "0 GB" can appear.
  if (advice.memoryVerdict != 0)
    list.push_back(uiText("%@ memory", core::UpgradeText::gigabytes(advice.memoryVerdict)));
  // The storage verdict is in bytes and the text helper gets terabytes: 2,000,000,000,000 / 1e12
  // gives 2.0.
  if (advice.storageVerdict != 0)
    list.push_back(uiText("%@ storage", core::UpgradeText::storage(static_cast<double>(advice.storageVerdict) / 1e12)));
  return list;
}

// Gives the caution shown while the history is under 72 hours, which is three days: 30 hours
// yields the sentence, exactly 72 yields nothing. Without needs there is no advice to qualify, so
// the result is empty then too.
std::optional<std::string> firstLook(const Advice& advice) {
  if (advice.needs.empty() || !(advice.hoursRecorded < 72)) return std::nullopt;
  return uiText("A first look, from %@ of history. It firms up after a few days of use.",
                core::UpgradeText::hours(advice.hoursRecorded));
}

std::string provenance() {
  return uiText(
      "Made by Ombrelith from this computer's own history; nothing left the computer. What to look for, not a "
      "quote: prices and models change.");
}

// Shortens the site's address for print by dropping a leading scheme. The text is matched at the
// start only, so an address without a scheme comes back unchanged.
std::string webAddress() {
  auto site = Links::site();
  for (std::string_view scheme : {"https://", "http://"})
    if (site.starts_with(scheme)) site.erase(0, scheme.size());
  return site;
}

}  // namespace NextMacTexts

namespace {

// Measuring and drawing share one walk: without a painter the blocks only
// report their heights.
struct Pen {
  // Null means measure only. Code that draws without going through Pen's own methods must test
  // this first.
  QPainter* painter = nullptr;
  QPaintDevice& device;

  // The report's sizes are points of the page: one point is one unit of the
  // device, whatever its resolution.
  QFont font(double points, QFont::Weight weight = QFont::Normal, bool monospacedDigits = false) const {
    // Point sizes are turned into pixels through the device's resolution, so the factor 72 / dpi
    // cancels that step. At 96 dpi, 16 page units become 12 points, which the device renders as 16
    // pixels. The lower bound of 1 prevents a division by zero.
    QFont f = QGuiApplication::font();
    f.setPointSizeF(points * 72.0 / std::max(1, device.logicalDpiY()));
    f.setWeight(weight);
    // The desktop faces set their digits one width already; Qt 6.4 offers no
    // feature switch for it.
    (void)monospacedDigits;
    return f;
  }
  // Metrics are taken for the target device, not the default screen, so that measured widths and
  // heights match what is drawn there.
  QFontMetricsF metrics(const QFont& f) const { return QFontMetricsF(f, &device); }

  // A block of text, wrapped at `width` when `wrap`; its height.
  double text(const QString& text, const QFont& f, const QColor& ink, double x, double y, double width,
              bool wrap = true, Qt::Alignment align = Qt::AlignLeft, double extraLeading = 0) const {
    // Two paths: a single line cut with an ellipsis, or a wrapped layout. Both compute their
    // height whether or not there is a painter, which is what lets callers measure with a Pen that
    // has none.
    const auto m = metrics(f);
    // The single-line height comes from the font alone, so it stays the same for short, cut or
    // empty text.
    if (!wrap) {
      const auto shown = m.elidedText(text, Qt::ElideRight, width);
      if (painter) {
        painter->setFont(f);
        painter->setPen(ink);
        painter->drawText(QRectF(x, y, width, m.height()), static_cast<int>(align | Qt::AlignVCenter), shown);
      }
      return m.height();
    }
    // The layout carries the font itself, so this path sets only the pen on the painter. Alignment
    // works within the line width given below.
    QTextLayout layout(text, f, &device);
    QTextOption option;
    // Breaks fall between words where possible, and inside a word that is wider than the line, so
    // a long name cannot run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(align);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    while (true) {
      auto line = layout.createLine();
      if (!line.isValid()) break;
      // The width must be set before the height is read, because setting it is what fills the line
      // with text and settles its height.
      line.setLineWidth(width);
      line.setPosition(QPointF(0, height));
      height += line.height() + extraLeading;
    }
    layout.endLayout();
    // Extra leading belongs between lines, so the share added after the last one is taken off
    // again. Three lines with 1.5 extra end up with 3 units of it, not 4.5.
    if (height > 0) height -= extraLeading;
    if (painter) {
      painter->setPen(ink);
      layout.draw(painter, QPointF(x, y));
    }
    return height;
  }
  double width(const QString& text, const QFont& f) const { return metrics(f).horizontalAdvance(text); }

  void fillRounded(const QRectF& rect, double radius, const QBrush& brush) const {
    if (!painter) return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(rect, radius, radius);
  }
  void symbol(std::string_view name, const QRectF& rect, const QColor& tint) const {
    if (painter) Symbols::paint(*painter, name, rect, tint);
  }
};

QString q(const std::string& text) { return QString::fromStdString(text); }

// The fixed inks are built on first use and then shared by reference. Colours that depend on the
// user's customization are not cached this way; reportPalette asks for them on each call.
const QColor& ink() {
  static const QColor color = NextMacLook::grey(0.11);
  return color;
}
const QColor& secondaryInk() {
  static const QColor color = NextMacLook::grey(0.45);
  return color;
}
const QColor& cardFill() {
  static const QColor color = NextMacLook::grey(0.965);
  return color;
}
QColor whiteAt(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}
QColor withAlpha(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}
// Read afresh on each call, so a changed palette shows at the next paint without any cache to
// clear.
MetricPalette reportPalette() { return Tokens::customization().palette(); }

// The gradient runs from corner to corner in the coordinates of the given rectangle. Build it from
// the same rectangle it will fill, or the colours will be shifted or cut off.
QLinearGradient reportGradient(const QRectF& rect) {
  QLinearGradient g(rect.topLeft(), rect.bottomRight());
  g.setColorAt(0, NextMacLook::gradient()[0]);
  g.setColorAt(1, NextMacLook::gradient()[1]);
  return g;
}

constexpr double cardRadius = 12;

// ---- Hero ----------------------------------------------------------------

double drawHero(const Pen& pen, const Advice& advice, double x, double y, double width) {
  // Draws the coloured plate with the recommended form, its labels and the reason. The text column
  // is walked twice: once to measure it, as the plate must be painted first and needs the height,
  // and once to draw it on top.
  const double padX = 16, padY = 12;
  const double symbolSize = 56;
  // The text gets what the symbol and the margins leave: at a width of 500 that is 500 - 32 - 16 -
  // 56 = 396.
  const double columnWidth = width - 2 * padX - 16 - symbolSize;
  // The column's height first, so the plate can be drawn behind it.
  const auto recommended = pen.font(8.5, QFont::DemiBold);
  auto spaced = recommended;
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.4 * 72.0 / std::max(1, pen.device.logicalDpiY()));
  const auto nameFont = pen.font(26, QFont::Bold);
  const auto chipFont = pen.font(10, QFont::DemiBold);
  const auto reasonFont = pen.font(9.5);
  const auto chips = NextMacTexts::chips(advice);
  const double chipHeight = pen.metrics(chipFont).height() + 8;
  // One walk for both passes. It uses only the Pen it is handed, so nothing reaches the page while
  // measuring. The running height h must grow by the same steps in both passes, or text and plate
  // drift apart.
  const auto measureColumn = [&](const Pen& p, double top) {
    double h = 0;
    h += p.text(q(uiText("RECOMMENDED")), spaced, whiteAt(0.75), x + padX, top + h, columnWidth, false);
    h += 4;
    h += p.text(q(std::string(Advice::name(advice.form))), nameFont, Qt::white, x + padX, top + h, columnWidth, false);
    h += 4;
    double cx = x + padX;
    for (const auto& chip : chips) {
      // The 20 extra units are 10 of padding on each side of the label, which is why the text
      // below starts at cx + 10 and is w - 20 wide.
      const double w = p.width(q(chip), chipFont) + 20;
      if (p.painter) {
        p.fillRounded(QRectF(cx, top + h, w, chipHeight), chipHeight / 2, whiteAt(0.15));
        p.text(q(chip), chipFont, Qt::white, cx + 10, top + h + 4, w - 20, false);
      }
      cx += w + 6;
    }
    // The labels share one row, so their height counts once however many there are, and not at all
    // when the list is empty.
    h += chips.empty() ? 0 : chipHeight;
    h += 4;
    h += p.text(q(advice.formReason), reasonFont, whiteAt(0.85), x + padX, top + h, columnWidth);
    return h;
  };
  const Pen measure{nullptr, pen.device};
  const double columnHeight = measureColumn(measure, y + padY);
  // The plate is never lower than its symbol. A column of 50 beside the symbol of 56 gives 56 + 24
  // = 80.
  const double height = std::max(columnHeight, symbolSize) + 2 * padY;
  if (pen.painter) {
    const QRectF plate(x, y, width, height);
    pen.fillRounded(plate, 16, reportGradient(plate));
    // Centres the column when the symbol decides the height. In the example of 80 it starts (80 -
    // 24 - 50) / 2 = 3 units below the padding; a column taller than the symbol gets an offset of
    // 0.
    measureColumn(pen, y + padY + (height - 2 * padY - columnHeight) / 2);
    pen.symbol(Advice::symbol(advice.form),
               QRectF(x + width - padX - symbolSize, y + (height - symbolSize) / 2, symbolSize, symbolSize),
               whiteAt(0.35));
  }
  return height;
}

// ---- Desk ----------------------------------------------------------------

double drawDesk(const Pen& pen, const core::DeskUsage& desk, const Advice& advice, double x, double y, double width) {
  // Draws the card about displays and lid: a caption, the desk in words, the notes and perhaps an
  // alternative form. As in the hero, the body runs first without a painter to size the card, then
  // again over the filled background.
  const double pad = 12;
  const double inner = width - 2 * pad;
  const auto body = [&](const Pen& p, double top) {
    double h = 0;
    auto caps = p.font(8.5, QFont::DemiBold);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 1.2 * 72.0 / std::max(1, p.device.logicalDpiY()));
    const double capsHeight = p.metrics(caps).height();
    p.symbol("display.2", QRectF(x + pad, top, capsHeight, capsHeight), secondaryInk());
    // Translator: Report: the displays and lid the advice rests on
    h += p.text(q(uiText("YOUR DESK")), caps, secondaryInk(), x + pad + capsHeight + 6, top, inner, false);
    h += 4;
    h += p.text(q(core::UpgradeText::desk(desk)), p.font(11, QFont::DemiBold), ink(), x + pad, top + h, inner);
    for (const auto& note : advice.deskNotes) {
      h += 4;
      h += p.text(q(note), p.font(9.5), secondaryInk(), x + pad, top + h, inner);
    }
    // The alternative has its symbol and name at the left and its reason wrapped in the space to
    // the right of the name. The reason may take several lines, so the block is as high as the
    // taller of the two.
    if (advice.alternative) {
      h += 4;
      const auto nameFont = p.font(10, QFont::DemiBold);
      const double lineHeight = p.metrics(nameFont).height();
      const auto name = q(std::string(Advice::name(advice.alternative->form)));
      p.symbol(Advice::symbol(advice.alternative->form), QRectF(x + pad, top + h, lineHeight, lineHeight), ink());
      const double nameLeft = x + pad + lineHeight + 4;
      p.text(name, nameFont, ink(), nameLeft, top + h, inner, false);
      // Depends on the measured width of the name, so the reason must be measured and drawn with
      // the same left edge for its line breaks to agree.
      const double reasonLeft = nameLeft + p.width(name, nameFont) + 4;
      h += std::max(lineHeight, p.text(q(advice.alternative->reason), p.font(9.5), secondaryInk(), reasonLeft,
                                       top + h + 1, x + width - pad - reasonLeft));
    }
    return h;
  };
  const double height = body(Pen{nullptr, pen.device}, y + pad) + 2 * pad;
  if (pen.painter) {
    pen.fillRounded(QRectF(x, y, width, height), cardRadius, cardFill());
    body(pen, y + pad);
  }
  return height;
}

// ---- Need cards ----------------------------------------------------------

double drawMeter(const Pen& pen, const Advice::Usage& usage, const QColor& tint, bool single, bool caption, double x,
                 double y, double width) {
  // A single bar is 8 high. With the peak tick the stack is 12 high and the bar sits 2 lower, so
  // the tick sticks out 2 units above and below it.
  const double stack = single ? 8 : 12;
  const double barTop = y + (stack - 8) / 2;
  if (pen.painter) {
    pen.fillRounded(QRectF(x, barTop, width, 8), 4, NextMacLook::grey(0.88));
    // Shares are fractions of what the computer has. Values above 1 stop at the full width, and
    // the floor of 4 keeps a bar visible near zero: a share of 0.01 on a width of 200 gives 2,
    // drawn as 4.
    const double busy = std::max(width * std::min(usage.busy, 1.0), 4.0);
    pen.fillRounded(QRectF(x, barTop, busy, 8), 4, withAlpha(tint, 0.85));
    if (!single) {
      // Laid over the busy bar. Both are translucent, so the stretch they share looks darker and
      // marks the typical use within the busy one.
      const double typical = std::max(width * std::min(usage.typical, 1.0), 4.0);
      pen.fillRounded(QRectF(x, barTop, typical, 8), 4, withAlpha(tint, 0.35));
      // The tick is 2 wide and centred on its value: a peak of 0.9 on a width of 200 starts at 179
      // and ends at 181. The lower bound stops it from starting left of the bar at a peak of 0.
      const double tick = std::max(width * std::min(usage.peak, 1.0) - 1, 0.0);
      pen.painter->fillRect(QRectF(x + tick, y, 2, 12), withAlpha(tint, 0.95));
    }
  }
  double h = stack;
  if (caption) {
    h += 6;
    const auto text =
        single ? uiText("Used, of this computer's disk") : uiText("Typical · busy · peak, of what this computer has");
    h += pen.text(q(text), pen.font(7), secondaryInk(), x, y + h, width, false);
  }
  return h;
}

// Least card height for each level of detail, padding included. It evens out cards with little
// text; longer content still makes a card grow beyond it.
double needCardHeightFloor(NeedDetail detail) {
  switch (detail) {
    case NeedDetail::full:
      return 150;
    case NeedDetail::brief:
      return 132;
    case NeedDetail::minimal:
      // Leaves the switch for the shared return below, which also gives the function a result
      // after the switch.
      break;
  }
  return 112;
}

// The content's height (without the floor and the padding).
double drawNeedContent(const Pen& pen, const Advice::Need& need, NeedDetail detail, double x, double y, double width) {
  // Lays out one need from top to bottom and returns the height used. Less detail takes lines
  // away: brief loses the evidence, minimal also loses the app line and the meter's caption.
  const auto palette = reportPalette();
  const auto tint = NextMacLook::kindColor(need.kind, palette);
  double h = 0;
  // Header: symbol, title, the fit badge at the trailing edge.
  const auto rowFont = pen.font(10);
  const double rowHeight = pen.metrics(rowFont).height();
  pen.symbol(NextMacLook::kindSymbol(need.kind), QRectF(x, y, rowHeight, rowHeight), tint);
  const auto badgeFont = pen.font(8, QFont::DemiBold);
  const auto badge = q(NextMacLook::fitLabel(need.fit));
  // 6 units of padding on each side of the label. The badge is measured before the title is
  // placed, because the title is cut to end 4 units before it.
  const double badgeWidth = pen.width(badge, badgeFont) + 12;
  const double badgeHeight = pen.metrics(badgeFont).height() + 4;
  pen.text(q(NextMacLook::kindTitle(need.kind)), pen.font(9.5, QFont::DemiBold), secondaryInk(), x + rowHeight + 6, y,
           width - rowHeight - 6 - badgeWidth - 4, false);
  if (pen.painter) {
    const QRectF capsule(x + width - badgeWidth, y + (rowHeight - badgeHeight) / 2, badgeWidth, badgeHeight);
    pen.fillRounded(capsule, badgeHeight / 2, withAlpha(NextMacLook::fitColor(need.fit), 0.15));
    pen.text(badge, badgeFont, NextMacLook::fitColor(need.fit), capsule.left() + 6, capsule.top() + 2, badgeWidth - 12,
             false);
  }
  // Title and badge stand side by side, so the row counts the taller of the two once. The heights
  // returned by the two text calls above are not added.
  h += std::max(rowHeight, badgeHeight) + 4;
  h += pen.text(q(need.verdict), pen.font(16, QFont::Bold), ink(), x, y + h, width, false) + 4;
  if (need.usage) {
    // Storage gets the single bar, as its use is one share of the disk; the other kinds show
    // typical, busy and peak.
    h += drawMeter(pen, *need.usage, tint, need.kind == Kind::storage, detail != NeedDetail::minimal, x, y + h, width);
    h += 4;
  }
  h += pen.text(q(need.headline), pen.font(8.5), ink(), x, y + h, width, true, Qt::AlignLeft, 1.5);
  const auto detailFont = pen.font(8, QFont::Normal, true);
  std::vector<std::string> lines;
  if (detail == NeedDetail::full) {
    std::string joined;
    // The separator goes in front of each entry except the first, so the joined line neither
    // starts nor ends with a dot.
    for (const auto& e : need.evidence) joined += (joined.empty() ? "" : " · ") + e;
    lines.push_back(joined);
  }
  // Translator: Next Mac card: the app behind the use
  if (detail != NeedDetail::minimal && need.topApp) lines.push_back(uiText("Most of it: %@", *need.topApp));
  if (!lines.empty()) h += 4;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) h += 1.5;
    h += pen.text(q(lines[i]), detailFont, secondaryInk(), x, y + h, width);
  }
  return h;
}

// The full height of a card at the given outer width. The 20 units are 10 of padding per side, and
// drawNeedGrid must draw with the same inset, or the text would wrap differently from how it was
// measured.
double needCardHeight(const Pen& pen, const Advice::Need& need, NeedDetail detail, double width) {
  const double content = drawNeedContent(Pen{nullptr, pen.device}, need, detail, 0, 0, width - 20);
  return std::max(content + 20, needCardHeightFloor(detail));
}

double drawNeedGrid(const Pen& pen, const std::vector<const Advice::Need*>& needs, NeedDetail detail, double x,
                    double y, double width) {
  // Two columns with a gap of 10: a width of 500 gives cells of 245, the second one starting 255
  // from the left. With an odd number of needs the last card stands alone at the left.
  const double cell = (width - 10) / 2;
  double h = 0;
  for (std::size_t i = 0; i < needs.size(); i += 2) {
    if (i > 0) h += 10;
    // The row moves down by its taller card, while each card is filled at its own height.
    // Neighbours with different content can therefore end at different levels.
    double rowHeight = needCardHeight(pen, *needs[i], detail, cell);
    if (i + 1 < needs.size()) rowHeight = std::max(rowHeight, needCardHeight(pen, *needs[i + 1], detail, cell));
    for (std::size_t j = i; j < std::min(needs.size(), i + 2); ++j) {
      const double left = x + static_cast<double>(j - i) * (cell + 10);
      const double height = needCardHeight(pen, *needs[j], detail, cell);
      if (pen.painter) {
        pen.fillRounded(QRectF(left, y + h, cell, height), cardRadius, cardFill());
        drawNeedContent(pen, *needs[j], detail, left + 10, y + h + 10, cell - 20);
      }
    }
    h += rowHeight;
  }
  return h;
}

// ---- Day chart -----------------------------------------------------------

// A cardinal spline through the points with tension 0.5.
QPainterPath cardinalPath(const std::vector<QPointF>& points) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points.front());
  constexpr double tension = 0.5;
  // k is 0.25, and k * 2 / 3 makes the control points lie one sixth of the distance between a
  // point's two neighbours away from it. For x values 0, 6 and 12, the segment from 6 to 12 gets
  // its first control point at 6 + 12 / 6 = 8.
  const double k = (1 - tension) / 2;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // The ends have no outer neighbour, so the end point stands in for it. A single point produces
    // no segment, and its path draws nothing visible.
    const auto& p0 = points[i == 0 ? 0 : i - 1];
    const auto& p1 = points[i];
    const auto& p2 = points[i + 1];
    const auto& p3 = points[i + 2 < points.size() ? i + 2 : i + 1];
    const QPointF c1 = p1 + (p2 - p0) * (k * 2 / 3);
    const QPointF c2 = p2 - (p3 - p1) * (k * 2 / 3);
    path.cubicTo(c1, c2, p2);
  }
  return path;
}

double drawDayChart(const Pen& pen, const Advice& advice, double x, double y, double width) {
  // Draws the average day as curves of processor, memory and, where known, graphics use. The
  // height depends only on constants and the title font, which is why measuring can return before
  // any of the plotting work.
  const double pad = 10, chartHeight = 82;
  const auto palette = reportPalette();
  const auto cpuColor = NextMacLook::kindColor(Kind::processor, palette);
  const auto memoryColor = NextMacLook::kindColor(Kind::memory, palette);
  const auto gpuColor = NextMacLook::kindColor(Kind::graphics, palette);
  const auto titleFont = pen.font(11, QFont::DemiBold);
  const double headerHeight = pen.metrics(titleFont).height();
  const double height = 2 * pad + headerHeight + 6 + chartHeight;
  if (!pen.painter) return height;
  auto& painter = *pen.painter;
  pen.fillRounded(QRectF(x, y, width, height), cardRadius, cardFill());
  const double left = x + pad, inner = width - 2 * pad;
  double cursor = left;
  // Translator: Report: the 24-hour profile
  const auto title = q(uiText("Your average day"));
  pen.text(title, titleFont, ink(), cursor, y + pad, inner, false);
  cursor += pen.width(title, titleFont) + 8;
  const auto calendar = core::LocalCalendar::current();
  const auto dayStart = calendar.startOfDay(core::ReferenceClock::now());
  // Turns an hour number into a moment of the current day, because the date formatters take
  // moments. Only the hour is shown, so the day itself does not matter.
  const auto hourAt = [&](double hour) {
    return dayStart + std::chrono::duration_cast<core::Date::duration>(std::chrono::duration<double>(hour * 3600));
  };
  // The last busy hour is included in full, so the interval ends at the start of the next one:
  // first 9 and last 11 read as 9 to 12.
  if (advice.busiestHours) {
    // Translator: Report: the busiest hours of the average day
    const auto busiest =
        q(uiText("Busiest %@",
                 HistoryDates::interval(hourAt(static_cast<double>(advice.busiestHours->first)),
                                        hourAt(static_cast<double>(advice.busiestHours->last + 1)), calendar, u"j")));
    const auto small = pen.font(8.5);
    pen.text(busiest, small, secondaryInk(), cursor, y + pad + (headerHeight - pen.metrics(small).height()) / 2,
             inner - (cursor - left), false);
  }
  // The legend at the trailing end.
  const bool hasGPU =
      std::any_of(advice.day.begin(), advice.day.end(), [](const auto& h) { return h.gpu.has_value(); });
  std::vector<std::pair<QString, QColor>> legend{{q(NextMacLook::kindTitle(Kind::processor)), cpuColor},
                                                 {q(NextMacLook::kindTitle(Kind::memory)), memoryColor}};
  if (hasGPU) legend.push_back({q(NextMacLook::kindTitle(Kind::graphics)), gpuColor});
  const auto legendFont = pen.font(7);
  double legendWidth = 0;
  // Must add up the same steps the drawing loop below takes: a dot of 6, a gap of 2, the name and
  // a gap of 10.
  for (const auto& [name, color] : legend) legendWidth += 6 + 2 + pen.width(name, legendFont) + 10;
  // The sum ends with a gap after the last name. Adding 10 takes it out, so that the last name
  // ends at the trailing edge.
  double lx = left + inner - legendWidth + 10;
  const double legendY = y + pad + (headerHeight - pen.metrics(legendFont).height()) / 2;
  for (const auto& [name, color] : legend) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(lx, legendY + (pen.metrics(legendFont).height() - 6) / 2, 6, 6));
    pen.text(name, legendFont, secondaryInk(), lx + 8, legendY, pen.width(name, legendFont) + 1, false);
    lx += 8 + pen.width(name, legendFont) + 10;
  }

  // The plot: hours 0 to 23 across, 0 to 100 % up; labels under it and at
  // the trailing side.
  const auto axisFont = pen.font(7);
  const double labelHeight = pen.metrics(axisFont).height();
  double axisWidth = 0;
  // The widest of the three labels sets the column reserved at the trailing side, so the plot's
  // width follows the language and font.
  for (double v : {0.0, 50.0, 100.0})
    axisWidth = std::max(axisWidth, pen.width(q(core::Formatters::percent(v, 0)), axisFont));
  // The offsets fill the chart height exactly: 2 above the plot, the plot itself, 2 below it and
  // the hour labels come to 82.
  const QRectF plot(left, y + pad + headerHeight + 6 + 2, inner - axisWidth - 4, chartHeight - labelHeight - 4);
  // The first and last hours sit on the plot's edges, so there are 23 steps for 24 hours: on a
  // plot 460 wide, hour 12 lies at 240.
  const auto px = [&](double hour) { return plot.left() + hour / 23.0 * plot.width(); };
  const auto py = [&](double percent) {
    return plot.bottom() - std::clamp(percent, 0.0, 100.0) / 100.0 * plot.height();
  };
  if (advice.busiestHours) {
    const double from = px(static_cast<double>(advice.busiestHours->first));
    // The axis stops at 23, so a band that would end at 24 is cut there. If the busy range is hour
    // 23 alone, both ends meet and the band has no width.
    const double to = px(std::min(23.0, static_cast<double>(advice.busiestHours->last + 1)));
    painter.fillRect(QRectF(from, plot.top(), std::max(0.0, to - from), plot.height()), withAlpha(cpuColor, 0.07));
  }
  painter.setPen(QPen(NextMacLook::grey(0.85), 0.5));
  for (double v : {0.0, 50.0, 100.0}) {
    painter.drawLine(QPointF(plot.left(), py(v)), QPointF(plot.right(), py(v)));
    pen.text(q(core::Formatters::percent(v, 0)), axisFont, secondaryInk(), plot.right() + 4, py(v) - labelHeight / 2,
             axisWidth, false);
  }
  for (int hour : {0, 6, 12, 18, 23}) {
    const auto label = q(HistoryDates::skeleton(hourAt(hour), calendar, u"j"));
    const double w = pen.width(label, axisFont);
    // Labels are centred under their hour, but the outer ones are pushed inwards to stay within
    // the plot. The clamp needs a label that is narrower than the plot.
    const double cx = std::clamp(px(hour) - w / 2, plot.left(), plot.right() - w);
    pen.text(label, axisFont, secondaryInk(), cx, plot.bottom() + 2, w + 1, false);
  }
  std::vector<QPointF> cpu, memory, gpu;
  for (const auto& hour : advice.day) {
    cpu.emplace_back(px(static_cast<double>(hour.hour)), py(hour.cpu));
    memory.emplace_back(px(static_cast<double>(hour.hour)), py(hour.memory));
    // Hours without a graphics value are skipped, not plotted as zero. The curve then runs
    // straight on from the known hour before the gap to the one after it.
    if (hour.gpu) gpu.emplace_back(px(static_cast<double>(hour.hour)), py(*hour.gpu));
  }
  painter.setRenderHint(QPainter::Antialiasing);
  if (!cpu.empty()) {
    // The filled area is the curve closed along the bottom of the plot. The curve is stroked
    // separately afterwards as an open path, so the sides and the baseline get no line.
    auto area = cardinalPath(cpu);
    area.lineTo(cpu.back().x(), plot.bottom());
    area.lineTo(cpu.front().x(), plot.bottom());
    area.closeSubpath();
    QLinearGradient fill(0, plot.top(), 0, plot.bottom());
    fill.setColorAt(0, withAlpha(cpuColor, 0.35));
    fill.setColorAt(1, withAlpha(cpuColor, 0.03));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(area);
    // The brush has to be cleared before the strokes; otherwise drawPath would also fill the
    // processor, memory and graphics curves.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(cpuColor, 1.5));
    painter.drawPath(cardinalPath(cpu));
  }
  if (!memory.empty()) {
    painter.setPen(QPen(memoryColor, 1.5));
    painter.drawPath(cardinalPath(memory));
  }
  if (!gpu.empty()) {
    QPen dashed(gpuColor, 1.2);
    // Qt measures dashes in pen widths. Dividing by the width of 1.2 gives strokes of 3 units and
    // gaps of 2 on the page.
    dashed.setDashPattern({3 / 1.2, 2 / 1.2});
    painter.setPen(dashed);
    painter.drawPath(cardinalPath(gpu));
  }
  return height;
}

// ---- Battery strip -------------------------------------------------------

double drawBatteryStrip(const Pen& pen, const Advice::Need& need, double x, double y, double width) {
  // Draws the battery as a flat strip: symbol, verdict with headline, and the first piece of
  // evidence at the trailing side. Further evidence is not shown.
  const double pad = 10;
  const auto evidenceFont = pen.font(8, QFont::Normal, true);
  const auto evidence = q(need.evidence.empty() ? std::string() : need.evidence.front());
  const double evidenceWidth = pen.width(evidence, evidenceFont);
  const double columnLeft = x + pad + 16 + 10;
  // The evidence is measured first and the column takes the rest: for a width of 500 and evidence
  // of 100 that is 500 - 10 - 36 - 8 - 100 - 10 = 336. The floor of 40 keeps a usable width when
  // the evidence is long.
  const double columnWidth = std::max(40.0, width - pad - (columnLeft - x) - 8 - evidenceWidth - 10);
  const auto column = [&](const Pen& p, double top) {
    double h = p.text(q(need.verdict), p.font(11, QFont::DemiBold), ink(), columnLeft, top, columnWidth, false);
    h += 2;
    h += p.text(q(need.headline), p.font(8.5), ink(), columnLeft, top + h, columnWidth);
    return h;
  };
  const double content = std::max(16.0, column(Pen{nullptr, pen.device}, 0));
  const double height = content + 2 * pad;
  if (pen.painter) {
    pen.fillRounded(QRectF(x, y, width, height), cardRadius, cardFill());
    pen.symbol("battery.75percent", QRectF(x + pad, y + (height - 16) / 2, 16, 16),
               NextMacLook::kindColor(Kind::battery, reportPalette()));
    column(pen, y + pad);
    const double eh = pen.metrics(evidenceFont).height();
    pen.text(evidence, evidenceFont, secondaryInk(), x + width - pad - evidenceWidth, y + (height - eh) / 2,
             evidenceWidth + 1, false, Qt::AlignRight);
  }
  return height;
}

// ---- The page --------------------------------------------------------------

double drawBody(const Pen& pen, const NextMacReport& report, NextMacVariant variant, double x, double y, double width) {
  // Stacks the blocks and returns their total height. Optional blocks add their gap together with
  // themselves, so a missing one leaves no double space.
  const auto& advice = report.advice;
  double h = drawHero(pen, advice, x, y, width);
  if (advice.desk) h += NextMacLook::gap + drawDesk(pen, *advice.desk, advice, x, y + h, width);
  // The battery is kept out of the grid because it has its own strip at the end. The pointers
  // refer into the report, which must stay unchanged while the blocks are drawn.
  std::vector<const Advice::Need*> needs;
  for (const auto& need : advice.needs)
    if (need.kind != Kind::battery) needs.push_back(&need);
  if (!needs.empty()) h += NextMacLook::gap + drawNeedGrid(pen, needs, variant.detail, x, y + h, width);
  if (variant.showsDay) h += NextMacLook::gap + drawDayChart(pen, advice, x, y + h, width);
  if (const auto* battery = advice.need(Kind::battery))
    h += NextMacLook::gap + drawBatteryStrip(pen, *battery, x, y + h, width);
  return h;
}

double drawHeader(const Pen& pen, const NextMacReport& report, double x, double y, double width) {
  const auto titleFont = pen.font(20, QFont::Bold);
  const auto smallFont = pen.font(9.5);
  const auto spanFont = pen.font(9.5, QFont::Medium);
  const auto span = q(HistoryDates::interval(report.start, report.end, core::LocalCalendar::current(), u"yMMMd"));
  // The date span keeps its full width, and title and subtitle are cut to what lies between the
  // icon and the span.
  const double spanWidth = pen.width(span, spanFont);
  const double textLeft = x + 34 + 10;
  const double textWidth = std::max(40.0, width - 44 - 10 - spanWidth);
  const double titleHeight = pen.metrics(titleFont).height();
  const double subtitleHeight = pen.metrics(smallFont).height();
  const double height = std::max(34.0, titleHeight + 2 + subtitleHeight);
  if (pen.painter) {
    const QRectF iconRect(x, y + (height - 34) / 2, 34, 34);
    const auto icon = QGuiApplication::windowIcon();
    // Uses the application's window icon when one is set, and otherwise paints a laptop symbol on
    // a plate in the report's gradient.
    if (!icon.isNull()) {
      icon.paint(pen.painter, iconRect.toRect());
    } else {
      pen.fillRounded(iconRect, 8, reportGradient(iconRect));
      pen.symbol("laptopcomputer", iconRect.adjusted(7, 7, -7, -7), Qt::white);
    }
    const double top = y + (height - titleHeight - 2 - subtitleHeight) / 2;
    pen.text(q(NextMacTexts::title()), titleFont, ink(), textLeft, top, textWidth, false);
    pen.text(q(NextMacTexts::subtitle(report)), smallFont, secondaryInk(), textLeft, top + titleHeight + 2, textWidth,
             false);
    pen.text(span, spanFont, secondaryInk(), x + width - spanWidth, y + (height - pen.metrics(spanFont).height()) / 2,
             spanWidth + 1, false);
  }
  return height;
}

double drawFooter(const Pen& pen, const NextMacReport& report, double x, double y, double width) {
  // The height varies with the first-look line and with the wrapping of the provenance sentence.
  // Callers have to measure it with the same width before they can place the footer at the bottom.
  double h = 0;
  if (const auto first = NextMacTexts::firstLook(report.advice)) {
    h += pen.text(q(*first), pen.font(8.5, QFont::Medium), QColor::fromRgbF(0.75f, 0.42f, 0), x, y, width);
    h += 4;
  }
  const auto rowFont = pen.font(7);
  const auto address = q(NextMacTexts::webAddress());
  const double addressWidth = pen.width(address, rowFont);
  const double sentenceWidth = std::max(40.0, width - 12 - addressWidth);
  const double sentence =
      pen.text(q(NextMacTexts::provenance()), rowFont, NextMacLook::grey(0.55), x, y + h, sentenceWidth);
  // Stands beside the first line of the sentence, so it adds nothing to the height.
  pen.text(address, rowFont, NextMacLook::grey(0.55), x + width - addressWidth, y + h, addressWidth + 1, false);
  return h + sentence;
}

double drawNotEnough(const Pen& pen, double x, double y, double width, double room) {
  const auto messageFont = pen.font(11);
  // The message is kept to a narrow column of at most 320, so that it reads as a centred block on
  // the wide page.
  const double textWidth = std::min(320.0, width);
  const Pen measure{nullptr, pen.device};
  const auto message =
      q(uiText("Not enough history yet. Ombrelith records every minute; come back after a day of use."));
  const double textHeight = measure.text(message, messageFont, secondaryInk(), 0, 0, textWidth, true, Qt::AlignHCenter);
  const double height = 34 + 10 + textHeight;
  if (pen.painter) {
    // Centres symbol and message in the given room. If they are taller than the room, they start
    // at its top and not above it.
    const double top = y + std::max(0.0, (room - height) / 2);
    const QRectF symbol(x + (width - 34) / 2, top, 34, 34);
    // The symbol in the report gradient: drawn white, then the gradient laid over it.
    QImage mask(QSize(68, 68), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      QPainter maskPainter(&mask);
      maskPainter.setRenderHint(QPainter::Antialiasing);
      Symbols::paint(maskPainter, "clock.arrow.circlepath", QRectF(0, 0, 68, 68), Qt::white);
      // SourceIn keeps the gradient only where the white symbol has already left alpha, so the
      // shape comes from the symbol and the colour from the gradient. The symbol must therefore be
      // painted first. The image has twice the side length of its target, which keeps edges smooth
      // on dense screens.
      maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      maskPainter.fillRect(QRectF(0, 0, 68, 68), reportGradient(QRectF(0, 0, 68, 68)));
    }
    pen.painter->drawImage(symbol, mask);
    pen.text(message, messageFont, secondaryInk(), x + (width - textWidth) / 2, top + 44, textWidth, true,
             Qt::AlignHCenter);
  }
  return height;
}

}  // namespace

namespace NextMacPainting {

// Height available to the body, found by measuring header and footer. It must use the same page
// width as paint, as a different width would change the wrapping and with it the result.
double bodyRoom(const NextMacReport& report, QPaintDevice& device) {
  const Pen measure{nullptr, device};
  const double width = NextMacLook::pageWidth - 2 * NextMacLook::pagePadding;
  const double header = drawHeader(measure, report, 0, 0, width);
  const double footer = drawFooter(measure, report, 0, 0, width);
  // The column's parts: header, body, the flexible space, footer, 10 apart.
  return NextMacLook::pageHeight - 2 * NextMacLook::pagePadding - header - footer - 3 * NextMacLook::gap;
}

std::array<double, 4> bodyHeights(const NextMacReport& report, QPaintDevice& device) {
  const Pen measure{nullptr, device};
  const double width = NextMacLook::pageWidth - 2 * NextMacLook::pagePadding;
  // One slot for each entry of nextMacVariants, so the two sizes must stay equal. A slot left at 0
  // would count as a body that fits.
  std::array<double, 4> heights{};
  for (std::size_t i = 0; i < nextMacVariants.size(); ++i)
    heights[i] = drawBody(measure, report, nextMacVariants[i], 0, 0, width);
  return heights;
}

// Picks how much the page shows. The variants are tried in order, so the list has to run from the
// preferred layout to the most compact one. An empty result means there are no needs to show and
// paint draws the message.
std::optional<NextMacVariant> chosenVariant(const NextMacReport& report, QPaintDevice& device) {
  if (report.advice.needs.empty()) return std::nullopt;
  const double room = bodyRoom(report, device);
  const auto heights = bodyHeights(report, device);
  for (std::size_t i = 0; i < heights.size(); ++i)
    if (heights[i] <= room) return nextMacVariants[i];
  // If none fits, the last variant is used even though it is taller than the room.
  return nextMacVariants.back();
}

void paint(QPainter& painter, const NextMacReport& report) {
  // Measuring uses the device being painted on, so the choice of variant follows its font metrics.
  // The painter must be active, as it has no device otherwise.
  auto& device = *painter.device();
  // The drawing functions change pen, brush, font and hints freely. The caller gets its own state
  // back from the restore at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRectF(0, 0, NextMacLook::pageWidth, NextMacLook::pageHeight), Qt::white);
  const Pen pen{&painter, device};
  const double x = NextMacLook::pagePadding;
  const double width = NextMacLook::pageWidth - 2 * x;
  double y = x;
  y += drawHeader(pen, report, x, y, width) + NextMacLook::gap;
  const double room = bodyRoom(report, device);
  if (const auto variant = chosenVariant(report, device))
    drawBody(pen, report, *variant, x, y, width);
  else
    drawNotEnough(pen, x, y, width, room);
  // The footer hangs from the bottom margin, so its height is taken first and subtracted from the
  // page height to find its top.
  const double footer = drawFooter(Pen{nullptr, device}, report, x, 0, width);
  drawFooter(pen, report, x, NextMacLook::pageHeight - NextMacLook::pagePadding - footer, width);
  painter.restore();
}

}  // namespace NextMacPainting

// The widget is fixed to the page size, because the layout works in page units and does not adapt
// to other sizes.
NextMacPage::NextMacPage(NextMacReport report, QWidget* parent) : QWidget(parent), report_(std::move(report)) {
  setFixedSize(static_cast<int>(NextMacLook::pageWidth), static_cast<int>(NextMacLook::pageHeight));
  setAccessibleName(QString::fromStdString(NextMacTexts::title()));
}

// Replaces the report and schedules a repaint. The size never depends on the content, so no new
// layout of the parent is needed.
void NextMacPage::setReport(NextMacReport report) {
  report_ = std::move(report);
  update();
}

QSize NextMacPage::sizeHint() const {
  return {static_cast<int>(NextMacLook::pageWidth), static_cast<int>(NextMacLook::pageHeight)};
}

// The page is measured and laid out anew on each paint, so a changed report, font or palette needs
// no extra bookkeeping here.
void NextMacPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  NextMacPainting::paint(painter, report_);
}

}  // namespace ombrelith::ui
