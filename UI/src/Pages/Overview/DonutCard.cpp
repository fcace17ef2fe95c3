/*
 * Turns memory and per-app power figures into donut cards and draws them: a ring, a total in its
 * hole and a legend of rows. The builders in DonutCards produce a DonutContent with entries, total
 * and number format, and the card measures, paints and describes whatever content it was last
 * given. Placement is worked out in one function from the width, and height, painting and tooltips
 * all use it, so the three must keep agreeing on row height and gaps. Colours follow an entry's
 * position in the list, with a muted label colour for the remainder.
 */
#include "UI/Pages/Overview/DonutCard.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Core/Foundation/Formatters.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/SystemSample.h"
#include "Foundation/CardPainting.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Foundation/SidebarItem.h"

namespace ombrelith::ui {

namespace fmtx = core::Formatters;

// The explicit length of 6 keeps the leading zero byte, which would otherwise end the string at
// once. It sets the remainder's id apart from an entry that is really named "other".
std::string DonutEntry::id() const { return isRemainder ? std::string("\0other", 6) : name; }

// Keeps the largest entries and folds the others into one remainder row, which stays last even
// when it is the largest. With a limit of 3, the values 9, 5, 3, 2, 1 become 9, 5, 3 and a
// remainder of 3.
std::vector<DonutEntry> DonutEntry::topRows(std::vector<DonutEntry> entries, std::size_t limit) {
  // Must come before the sort: a NaN would break the ordering that the comparison has to provide.
  std::erase_if(entries, [](const DonutEntry& e) { return !(std::isfinite(e.value) && e.value > 0); });
  std::stable_sort(entries.begin(), entries.end(), [](const DonutEntry& a, const DonutEntry& b) {
    // Equal values are ordered by name, so rows don't swap places between refreshes.
    if (a.value != b.value) return a.value > b.value;
    return a.name < b.name;
  });
  // One entry over the limit is still shown as itself, since a remainder row for it alone would
  // take the same space and say less. With a limit of 3, four entries stay as they are and five
  // are folded.
  if (entries.size() <= limit + 1) return entries;
  double rest = 0;
  for (std::size_t i = limit; i < entries.size(); ++i) rest += entries[i].value;
  entries.resize(limit);
  // Translator: Donut slice: everything past the top rows
  entries.push_back({uiText("Other"), rest, true, std::nullopt});
  return entries;
}

// The slot is the entry's index, wrapped round the palette: with 5 colours, index 6 gets slot 1.
// As it depends on rank and not on the name, an app changes colour when it changes place. Nullopt,
// for the remainder, an empty palette or an entry not in the list, makes the card use the
// remainder colour.
std::optional<std::size_t> donutColorSlot(const std::vector<DonutEntry>& entries, const DonutEntry& entry,
                                          std::size_t paletteSize) {
  if (entry.isRemainder || paletteSize == 0) return std::nullopt;
  const auto found = std::find(entries.begin(), entries.end(), entry);
  if (found == entries.end()) return std::nullopt;
  return static_cast<std::size_t>(found - entries.begin()) % paletteSize;
}

QColor donutRemainderColor(ColorScheme scheme, Contrast contrast) {
  auto color = Tokens::Colors::secondaryLabel(scheme);
  // Scales the alpha the label colour already has: 0.5 becomes 0.175, or 0.3 with increased
  // contrast.
  color.setAlphaF(static_cast<float>(color.alphaF() * (contrast == Contrast::increased ? 0.6 : 0.35)));
  return color;
}

// Gives the ring what the rows leave over, within the bounds, and never more than the room there
// is. With spacing 16, rows 120 and bounds 100 to 150, a width of 300 leaves 164 and gives 150; a
// width of 200 leaves 64 and gives 100, so the rows must shrink; a width of 90 gives just 74. The
// lower bound must not exceed the upper one, as std::clamp requires.
double donutDiameter(double width, double rowsWidth, double lower, double upper, double spacing) {
  const double room = width - spacing;
  return std::max(0.0, std::min(room, std::clamp(room - rowsWidth, lower, upper)));
}

namespace DonutCards {

DonutContent memoryByType(const core::MemoryStats& memory, ColorScheme scheme) {
  const auto usedPlusCached = memory.usedBytes + memory.cachedFilesBytes;
  // Used and cached memory together can exceed the total; the comparison then gives 0 instead of
  // an underflow. With 16 in total, 10 used and 4 cached, 2 are free.
  const auto free = memory.totalBytes > usedPlusCached ? memory.totalBytes - usedPlusCached : 0;
  const double inUse =
      memory.totalBytes == 0 ? 0 : static_cast<double>(memory.usedBytes) / static_cast<double>(memory.totalBytes) * 100;
  // The help texts are the Memory page's own for the same figures.
  const auto figures = MetricFigures::memoryFigures(memory, MetricFigures::compressedMemory());
  // Help is matched by position, so entries 0 to 3 below must stay in the order of the Memory
  // page's figures. A missing figure just means no tooltip.
  const auto help = [&](std::size_t i) { return i < figures.size() ? figures[i].help : std::nullopt; };
  DonutContent content;
  content.title = uiText("Memory by type");
  content.symbol = "memorychip";
  content.tint = tint(SidebarItem::memory, scheme);
  content.entries.push_back({uiText("App"), static_cast<double>(memory.appBytes), false, help(0)});
  // Translator: memory the kernel holds for itself (Linux's "wired" memory).
  content.entries.push_back({uiText("Kernel"), static_cast<double>(memory.wiredBytes), false, help(1)});
  content.entries.push_back({uiText("Compressed"), static_cast<double>(memory.compressedBytes), false, help(2)});
  content.entries.push_back({uiText("Cached files"), static_cast<double>(memory.cachedFilesBytes), false, help(3)});
  // Marked as the remainder to get the muted colour. These entries don't pass through topRows, so
  // a type at zero keeps its row and the other types keep their colours.
  content.entries.push_back({uiText("Free"), static_cast<double>(free), true, std::nullopt});
  content.total = fmtx::percent(inUse, 0);
  content.totalCaption = uiText("in use");
  content.format = [](double bytes) { return fmtx::memory(bytes); };
  return content;
}

DonutContent memoryByApp(const std::vector<core::AppAggregate>& apps, ColorScheme scheme) {
  std::vector<DonutEntry> entries;
  entries.reserve(apps.size());
  double total = 0;
  for (const auto& app : apps) {
    entries.push_back({app.app.name, static_cast<double>(app.memoryBytes), false, std::nullopt});
    // Summed over all apps before the small ones are folded, so the figure in the hole covers the
    // remainder row too.
    total += static_cast<double>(app.memoryBytes);
  }
  DonutContent content;
  content.title = uiText("Memory by app");
  content.symbol = "square.stack.3d.up";
  content.tint = tint(SidebarItem::memory, scheme);
  content.entries = DonutEntry::topRows(std::move(entries), rowLimit);
  content.total = fmtx::memory(total);
  content.totalCaption = uiText("all apps");
  content.format = [](double bytes) { return fmtx::memory(bytes); };
  return content;
}

DonutContent powerByApp(const std::vector<core::AppAggregate>& apps, ColorScheme scheme) {
  std::vector<DonutEntry> entries;
  entries.reserve(apps.size());
  double total = 0;
  for (const auto& app : apps) {
    const double value = app.energyMW.value_or(0);
    entries.push_back({app.app.name, value, false, std::nullopt});
    // The same test as in topRows, so the total matches the sum of the entries that are drawn. An
    // app without a figure counts as 0 and gets no row of its own.
    if (std::isfinite(value) && value > 0) total += value;
  }
  DonutContent content;
  content.title = uiText("Power by app");
  content.symbol = "bolt";
  content.tint = tint(SidebarItem::battery, scheme);
  // Without any app's figure there is no power source for apps: the card
  // says so rather than drawing every app at 0 W.
  if (std::none_of(apps.begin(), apps.end(), [](const auto& app) { return app.energyMW.has_value(); })) {
    content.total = "\u2013";
    content.totalCaption = uiText("not measured on this computer");
    content.format = [](double milliwatts) { return fmtx::power(milliwatts); };
    return content;
  }
  content.entries = DonutEntry::topRows(std::move(entries), rowLimit);
  content.total = fmtx::power(total);
  content.totalCaption = uiText("all apps");
  content.format = [](double milliwatts) { return fmtx::power(milliwatts); };
  return content;
}

}  // namespace DonutCards

namespace {

constexpr double donutRowGap = 8, donutDot = 8, donutDotGap = 4, donutValueGap = 8;

// Rounded up to whole pixels. Layout, painting and tooltip hits all step by this height plus
// donutRowGap.
double donutRowHeight() { return std::ceil(QFontMetricsF(Tokens::Typography::subheadline()).height()); }

// One ring sector from `start` sweeping `span` degrees (clockwise from the
// top), with its corners rounded by stroking a slightly smaller sector.
QPainterPath donutSector(QPointF centre, double outer, double inner, double start, double span) {
  const double c = DonutCards::cornerRadius;
  // The stroke later adds the corner radius on each side, so the outer edge is drawn in and the
  // inner edge pushed out by that much.
  const double shrunkOuter = outer - c, shrunkInner = inner + c;
  // Half the gap between slices plus the corner radius, turned into degrees at the middle of the
  // ring. With a radius of 2, an inset of 2 and edges at 60 and 40, that is 3 / 50 in radians or
  // about 3.4 degrees, so a 90 degree slice sweeps about 83.
  const double trim = (DonutCards::angularInset / 2 + c) / std::max(1.0, (outer + inner) / 2) * 180 / std::numbers::pi;
  const double from = start + trim, sweep = span - 2 * trim;
  QPainterPath path;
  // A slice narrower than its two trims, or a ring too thin for the corners, gives an empty path,
  // which paintEvent skips.
  if (sweep <= 0 || shrunkOuter <= shrunkInner) return path;
  // Qt measures angles anticlockwise from three o'clock.
  const double qtStart = 90 - from;
  const QRectF outerBox(centre.x() - shrunkOuter, centre.y() - shrunkOuter, 2 * shrunkOuter, 2 * shrunkOuter);
  const QRectF innerBox(centre.x() - shrunkInner, centre.y() - shrunkInner, 2 * shrunkInner, 2 * shrunkInner);
  path.arcMoveTo(outerBox, qtStart);
  // Runs clockwise along the outer edge, then back along the inner one; arcTo adds the straight
  // line between them and closeSubpath the last side.
  path.arcTo(outerBox, qtStart, -sweep);
  path.arcTo(innerBox, qtStart - sweep, sweep);
  path.closeSubpath();
  return path;
}

}  // namespace

DonutCard::DonutCard(DonutContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), scheme_(desktopColorScheme()) {
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::CardStyle::padding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(static_cast<int>(Tokens::Spacing::s));
  header_ = new CardHeader(QString::fromStdString(content_.title), content_.symbol, std::nullopt, content_.tint);
  column->addWidget(header_);
  // The layout holds just the header. The ring and the rows are painted straight into the space
  // that this stretch leaves below it.
  column->addStretch(1);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  followContrast(this, [this](Contrast contrast) { setScheme(scheme_, contrast); });
}

void DonutCard::setContent(DonutContent content) {
  // Compared before the move below, which overwrites the old content.
  const bool headerChanged =
      content.title != content_.title || content.symbol != content_.symbol || content.tint != content_.tint;
  content_ = std::move(content);
  if (headerChanged) {
    // The header keeps its title for life: a new one takes its place.
    auto* header = new CardHeader(QString::fromStdString(content_.title), content_.symbol, std::nullopt, content_.tint);
    // A new header doesn't know the card's current scheme and contrast, so they are handed on
    // before it is put in.
    header->setScheme(scheme_, contrast_);
    // replaceWidget returns the old layout item, which now belongs to the caller, hence the
    // delete. The old header widget itself is not deleted by that and goes separately.
    delete layout()->replaceWidget(header_, header);
    header_->deleteLater();
    header_ = header;
  }
  describe();
  // Other rows or longer figures change the size hints, so the surrounding layout has to ask
  // again; repainting alone would keep the old size.
  updateGeometry();
  update();
}

// Puts the card into words for accessibility, as the painted figures aren't widgets. The result
// reads like "App 4 GB, Free 12 GB; 25% in use"; without entries it is just the total and its
// caption.
std::string DonutCard::figuresText() const {
  std::string text;
  for (const auto& entry : content_.entries) {
    if (!text.empty()) text += ", ";
    text += entry.name;
    if (content_.format) text += " " + content_.format(entry.value);
  }
  if (!content_.total.empty()) {
    if (!text.empty()) text += "; ";
    text += content_.total;
    if (!content_.totalCaption.empty()) text += " " + content_.totalCaption;
  }
  return text;
}

void DonutCard::setOpenHint(std::string hint) {
  openHint_ = std::move(hint);
  describe();
}

void DonutCard::describe() {
  auto text = figuresText();
  if (!openHint_.empty()) text += text.empty() ? openHint_ : ". " + openHint_;
  const auto described = QString::fromStdString(text);
  // The comparison spares setting the same description again on each refresh.
  if (accessibleDescription() != described) setAccessibleDescription(described);
}

void DonutCard::setScheme(ColorScheme scheme, Contrast contrast) {
  scheme_ = scheme;
  contrast_ = contrast;
  header_->setScheme(scheme, contrast);
  update();
}

// Used for the slices and the row dots alike, so the legend can't differ from the ring.
QColor DonutCard::color(const DonutEntry& entry) const {
  const auto palette = Tokens::Colors::series(scheme_);
  if (const auto slot = donutColorSlot(content_.entries, entry, palette.size())) return palette[*slot];
  return donutRemainderColor(scheme_, contrast_);
}

// The width at which no row needs shortening: dot, name, value and the gaps between them. A name
// 60 wide and a value 40 wide need 8 + 4 + 60 + 8 + 40 = 120. The widest row decides.
double DonutCard::rowsIdealWidth() const {
  const QFontMetricsF metrics(Tokens::Typography::subheadline());
  const QFontMetricsF digits(Tokens::Typography::subheadlineMonospaced());
  double widest = 0;
  for (const auto& entry : content_.entries) {
    const double width = donutDot + donutDotGap + metrics.horizontalAdvance(QString::fromStdString(entry.name)) +
                         donutValueGap +
                         digits.horizontalAdvance(QString::fromStdString(content_.format ? content_.format(entry.value)
                                                                                         : std::string()));
    widest = std::max(widest, width);
  }
  return std::ceil(widest);
}

double DonutCard::rowsHeight() const {
  const auto n = static_cast<double>(content_.entries.size());
  // There is one gap fewer than rows: five rows of 16 take 80 + 4 * 8 = 112. The test for zero
  // keeps an empty list from giving a negative height.
  return n == 0 ? 0 : n * donutRowHeight() + (n - 1) * donutRowGap;
}

// Decides where ring and rows go, in the card's own coordinates. The ring stands beside the rows,
// or above them when the width is short.
DonutCard::Placement DonutCard::placement(int width) const {
  const double pad = Tokens::CardStyle::padding();
  const double top = pad + CardHeader::rowHeight + Tokens::Spacing::s;
  const double areaWidth = std::max(0.0, width - 2 * pad);
  const double rowsWidth = rowsIdealWidth();
  Placement placed;
  // Stacks once even the smallest ring would leave the rows less than their ideal width. Without
  // entries there is nothing to stack, and the ring's place stays on the left.
  placed.stacked = !content_.entries.empty() && areaWidth - DonutCards::ringLower - DonutCards::ringSpacing < rowsWidth;
  if (placed.stacked) {
    placed.diameter = std::min(areaWidth, DonutCards::ringStacked);
    placed.centre = QPointF(pad + areaWidth / 2, top + placed.diameter / 2);
    placed.rows = QRectF(pad, top + placed.diameter + Tokens::Spacing::s, areaWidth, rowsHeight());
    return placed;
  }
  // Uses the largest ring's height even if the ring comes out smaller, so narrowing the card
  // doesn't change its height until it stacks. Ring and rows are both centred on this height.
  const double height = std::max(DonutCards::ringUpper, rowsHeight());
  placed.diameter =
      donutDiameter(areaWidth, rowsWidth, DonutCards::ringLower, DonutCards::ringUpper, DonutCards::ringSpacing);
  placed.centre = QPointF(pad + placed.diameter / 2, top + height / 2);
  const double rowsLeft = pad + placed.diameter + DonutCards::ringSpacing;
  placed.rows =
      QRectF(rowsLeft, top + height / 2 - rowsHeight() / 2, std::max(0.0, pad + areaWidth - rowsLeft), rowsHeight());
  return placed;
}

int DonutCard::heightForWidth(int width) const {
  const double pad = Tokens::CardStyle::padding();
  const auto placed = placement(width);
  // Must repeat the vertical sums of placement for both arrangements; otherwise the last rows
  // would fall outside the card or leave a blank strip.
  const double chart = placed.stacked ? placed.diameter + Tokens::Spacing::s + rowsHeight()
                                      : std::max(DonutCards::ringUpper, rowsHeight());
  return static_cast<int>(std::ceil(2 * pad + CardHeader::rowHeight + Tokens::Spacing::s + chart));
}

QSize DonutCard::sizeHint() const {
  const double pad = Tokens::CardStyle::padding();
  // Asks for the largest ring beside rows at their full width.
  const int w = static_cast<int>(2 * pad + DonutCards::ringUpper + DonutCards::ringSpacing + rowsIdealWidth());
  return {w, heightForWidth(w)};
}

QSize DonutCard::minimumSizeHint() const {
  const double pad = Tokens::CardStyle::padding();
  // Leaves no width for rows beside the smallest ring, so a card with entries is stacked at this
  // width and the height returned is that of the stacked arrangement.
  const int w = static_cast<int>(2 * pad + DonutCards::ringLower + DonutCards::ringSpacing);
  return {w, heightForWidth(w)};
}

void DonutCard::paintEvent(QPaintEvent*) {
  paintCardPlate(*this, scheme_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto placed = placement(width());
  const double diameter = placed.diameter;
  const QPointF centre = placed.centre;
  const double outer = diameter / 2, inner = outer * DonutCards::innerRatio;

  double sum = 0;
  // Negative values count as zero here and in the spans below, so the spans add up to a full
  // circle. Values 6, 3 and 3 give 180, 90 and 90 degrees.
  for (const auto& entry : content_.entries) sum += std::max(0.0, entry.value);
  if (sum > 0) {
    double start = 0;
    for (const auto& entry : content_.entries) {
      const double span = std::max(0.0, entry.value) / sum * 360;
      const auto path = donutSector(centre, outer, inner, start, span);
      // Advances before the empty-path test, so a slice too thin to draw still takes up its angle
      // and the following ones stay in place.
      start += span;
      if (path.isEmpty()) continue;
      const auto fill = color(entry);
      // The pen is twice the corner radius wide, in the fill's colour and with round joins. It
      // restores the size donutSector took off and rounds the corners.
      painter.setPen(QPen(fill, 2 * DonutCards::cornerRadius, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(fill);
      painter.drawPath(path);
    }
  }

  // The figure in the hole, shrinking to 60 % before it is cut.
  const double holeWidth = diameter * 0.6;
  const QRectF hole(centre.x() - holeWidth / 2, centre.y() - holeWidth / 2, holeWidth, holeWidth);
  const auto drawFitted = [&](const QString& text, QFont font, const QColor& ink, double y, double lineHeight) {
    QFontMetricsF metrics(font);
    const double natural = metrics.horizontalAdvance(text);
    if (natural > hole.width() && natural > 0) {
      // A text 100 wide in a hole of 80 is set at 80 %. One 200 wide in a hole of 60 would need 30
      // %, so it stops at 60 % and is elided.
      const double factor = std::max(0.6, hole.width() / natural);
      font.setPointSizeF(font.pointSizeF() * factor);
      // Measured again, as the elision below must use the shrunken font.
      metrics = QFontMetricsF(font);
    }
    painter.setFont(font);
    painter.setPen(ink);
    const auto shown = metrics.elidedText(text, Qt::ElideRight, hole.width());
    painter.drawText(QRectF(hole.left(), y, hole.width(), lineHeight), Qt::AlignCenter, shown);
  };
  const auto totalFont = Tokens::Typography::roundedFigure();
  const auto captionFont = Tokens::Typography::caption2();
  const double totalHeight = QFontMetricsF(totalFont).height(), captionHeight = QFontMetricsF(captionFont).height();
  // Centres total and caption as one block. The line heights come from the unshrunken fonts, so
  // the block doesn't shift when a long text is made smaller.
  const double stackTop = centre.y() - (totalHeight + captionHeight) / 2;
  drawFitted(QString::fromStdString(content_.total), totalFont, Tokens::Colors::label(scheme_), stackTop, totalHeight);
  drawFitted(QString::fromStdString(content_.totalCaption), captionFont, Tokens::Colors::secondaryLabel(scheme_),
             stackTop + totalHeight, captionHeight);

  // The rows beside the donut, centred on its middle, or below it.
  const double rowsLeft = placed.rows.left();
  const double rowsWidth = placed.rows.width();
  const double lineHeight = donutRowHeight();
  double y = placed.rows.top();
  const auto nameFont = Tokens::Typography::subheadline();
  const auto valueFont = Tokens::Typography::subheadlineMonospaced();
  for (const auto& entry : content_.entries) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(entry));
    painter.drawEllipse(QRectF(rowsLeft, y + (lineHeight - donutDot) / 2, donutDot, donutDot));
    const auto value = QString::fromStdString(content_.format ? content_.format(entry.value) : std::string());
    painter.setFont(valueFont);
    // The value is given its full width first, and the name is shortened to fit what is left.
    const double valueWidth = QFontMetricsF(valueFont).horizontalAdvance(value);
    painter.setPen(Tokens::Colors::secondaryLabel(scheme_));
    painter.drawText(QRectF(rowsLeft + rowsWidth - valueWidth, y, valueWidth, lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter, value);
    const double nameLeft = rowsLeft + donutDot + donutDotGap;
    // With rows 150 wide and a value of 40, the name gets 150 - 40 - 8 - 8 - 4 = 90. In a very
    // narrow card it gets 0 rather than a negative width.
    const double nameWidth = std::max(0.0, rowsWidth - valueWidth - donutValueGap - donutDot - donutDotGap);
    painter.setFont(nameFont);
    painter.setPen(Tokens::Colors::label(scheme_));
    const auto name = QFontMetricsF(nameFont).elidedText(QString::fromStdString(entry.name), Qt::ElideMiddle,
                                                         nameWidth);
    painter.drawText(QRectF(nameLeft, y, nameWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
    y += lineHeight + donutRowGap;
  }
}

bool DonutCard::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The rows are painted and not widgets, so the hit test rebuilds their positions with the same
    // steps as paintEvent. The gaps between rows and the area left of them give no tip.
    const auto rows = placement(width()).rows;
    const double lineHeight = donutRowHeight();
    double y = rows.top();
    QString tip;
    for (const auto& entry : content_.entries) {
      if (help->pos().y() >= y && help->pos().y() < y + lineHeight && help->pos().x() >= rows.left())
        tip = QString::fromStdString(entry.help.value_or(std::string()));
      y += lineHeight + donutRowGap;
    }
    // A row without help text also ends here, which removes a tip still showing from another row.
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace ombrelith::ui
