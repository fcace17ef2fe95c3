/*
 * Loads what a widget shows, paints it, and tells which part of it a point hits. loadFace()
 * gathers the state for one kind into a FaceState, and from then on painting and hit testing work
 * from that value without reading files. paintFace() draws the card, passes the padded area to the
 * drawing function of the kind, and lays a failed action's text on top. toggleRect() and
 * yourDayRect() place the active spots for faceHit(), and they share their geometry with the
 * drawing, so the two must change together.
 */
#include "OmbrelithWidgets/WidgetFace.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>

#include "Core/Foundation/LocalCalendar.h"
#include "OmbrelithWidgets/WidgetGeometry.h"
#include "OmbrelithWidgets/WidgetTexts.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::widgets {

namespace Colors = ui::Tokens::Colors;
namespace Type = ui::Tokens::Typography;
using ui::ColorScheme;
using ui::SystemColor;

namespace {

// Used for painting and for the hit rectangles alike; a different value in one of them would move
// the active spots away from what is drawn.
constexpr double facePadding = 16;
constexpr double faceCorner = 20;
constexpr double sparklineHeight = 36;
constexpr double sparklineInset = 4;

QString q(const std::string& text) { return QString::fromStdString(text); }

// A widget's sizes are in the same units as its fonts, as on the desktops
// widgets were first drawn for: a text style's point size becomes as many
// pixels, so that a caption fits a small widget the way it was laid out.
QFont px(QFont font) {
  // Rounds to the nearest pixel, 12.5 to 13, and never below 1, since Qt refuses a pixel size of
  // 0. Apply it once per font: after setPixelSize the point size reads as -1, and a second pass
  // would give a font of 1 pixel.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pointSizeF()))));
  return font;
}

// The view fonts: the caption styles, the title's and the two figure sizes.
QFont labelFont() { return px(Type::captionSemibold()); }
QFont captionFont() { return px(Type::caption2()); }
QFont figureFont() { return px(Type::figure(22)); }
QFont bigFigureFont() { return px(Type::figure(34)); }
QFont headlineFont() { return px(Type::headline()); }
QFont calloutFont() { return px(Type::body()); }
// The desktop's sans fonts (Cantarell, DejaVu, Noto) already give their
// digits one width, and Qt 6.4 cannot ask for the feature by itself.
QFont monospacedDigits(QFont font) { return font; }

// One line of text in a rectangle, cut with an ellipsis when too long.
void drawLine(QPainter& p, const QRectF& rect, const std::string& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  // Font and pen stay set on the painter afterwards. Code that draws shapes after a text has to
  // set its own pen, or the shapes get an outline in the text's colour.
  p.setFont(font);
  p.setPen(color);
  const QFontMetricsF metrics(font);
  p.drawText(rect, static_cast<int>(align | Qt::TextSingleLine),
             metrics.elidedText(q(text), Qt::ElideRight, rect.width()));
}

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }
double textWidth(const QFont& font, const std::string& text) { return QFontMetricsF(font).horizontalAdvance(q(text)); }

// A figure that shrinks to 0.7 of its size before it is cut.
void drawFigure(QPainter& p, const QRectF& rect, const std::string& text, QFont font, const QColor& color) {
  font = monospacedDigits(font);
  const double wanted = textWidth(font, text);
  // In a width of 80, a text 100 wide gives a factor of 0.8, and a 22 pixel font becomes 17. A
  // text 200 wide would need 0.4, is held at 0.7 with 15 pixels, and drawLine cuts the rest. The
  // font must have its size in pixels, as those from px() do, because pixelSize() is -1 otherwise.
  if (wanted > rect.width() && wanted > 0) {
    const double factor = std::max(0.7, rect.width() / wanted);
    font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * factor)));
  }
  drawLine(p, rect, text, font, color);
}

// The symbol and the title of a figure, in the label font and the secondary colour.
double drawMetricLabel(QPainter& p, QPointF at, double width, const std::string& title, std::string_view symbol,
                       ColorScheme scheme) {
  const QFont font = labelFont();
  // The line height is also the side of the square symbol, so both scale with the font. It is
  // returned for the caller to stack the next line below.
  const double h = lineHeight(font);
  const QColor color = Colors::secondaryLabel(scheme);
  ui::Symbols::paint(p, symbol, QRectF(at.x(), at.y(), h, h), color);
  drawLine(p, QRectF(at.x() + h + 4, at.y(), width - h - 4, h), title, font, color);
  return h;
}

// Label, value and detail, top down; returns the height used.
double drawMetricFigure(QPainter& p, QPointF at, double width, const std::string& title, std::string_view symbol,
                        const std::string& value, const std::optional<std::string>& detail, ColorScheme scheme) {
  // y runs down from the top as each part adds its height and a gap of 2; the difference at the
  // end is the height used, with nothing reserved for an absent detail.
  double y = at.y();
  y += drawMetricLabel(p, QPointF(at.x(), y), width, title, symbol, scheme) + 2;
  const double figureHeight = lineHeight(figureFont());
  drawFigure(p, QRectF(at.x(), y, width, figureHeight), value, figureFont(), Colors::label(scheme));
  y += figureHeight;
  if (detail) {
    y += 2;
    const double h = lineHeight(captionFont());
    drawLine(p, QRectF(at.x(), y, width, h), *detail, captionFont(), Colors::secondaryLabel(scheme));
    y += h;
  }
  return y - at.y();
}

void drawSparkline(QPainter& p, const QRectF& rect, const std::vector<double>& values, ColorScheme scheme) {
  QColor wash = Colors::accent(scheme);
  wash.setAlphaF(0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(wash);
  p.drawRoundedRect(rect, 6, 6);
  // The bars are laid out inside the inset, so they keep clear of the rounded edge of the wash
  // behind them.
  const auto bars =
      sparklineBars(values, rect.adjusted(sparklineInset, sparklineInset, -sparklineInset, -sparklineInset));
  // All bars go into one path that is filled in a single step. Each starts at its bottom left, and
  // each upper corner is a curve with the bar's true corner as its control point; r is the same
  // for every bar.
  QPainterPath path;
  const double r = bars.cornerRadius;
  for (const auto& bar : bars.bars) {
    // Rounded at the top corners only.
    path.moveTo(bar.bottomLeft());
    path.lineTo(bar.left(), bar.top() + r);
    path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
    path.lineTo(bar.right() - r, bar.top());
    path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
    path.lineTo(bar.bottomRight());
    path.closeSubpath();
  }
  p.setBrush(Colors::accent(scheme));
  p.drawPath(path);
}

// Expects a fraction within 0...1, as memoryFraction() gives it; a larger one would run past the
// track.
void drawGauge(QPainter& p, const QRectF& rect, double fraction, ColorScheme scheme) {
  p.setPen(Qt::NoPen);
  p.setBrush(Colors::quaternaryFill(scheme));
  p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  if (fraction > 0) {
    p.setBrush(Colors::accent(scheme));
    // The filled part is never narrower than it is high, which keeps its ends round: at 100 by 6,
    // a fraction of 0.02 would be 2 wide and is drawn 6 wide. A fraction of 0 draws the empty
    // track only.
    p.drawRoundedRect(QRectF(rect.left(), rect.top(), std::max(rect.width() * fraction, rect.height()), rect.height()),
                      rect.height() / 2, rect.height() / 2);
  }
}

void drawOpenApp(QPainter& p, const QRectF& area, const std::string& detail, ColorScheme scheme) {
  const QFont headline = headlineFont();
  const QFont caption = captionFont();
  const double symbol = 24;
  // Wraps the text at the area's width with ample height, only to learn how tall it gets. That
  // height is needed to centre the whole block, and the measure holds only if font and flags match
  // those of the drawing below.
  const QRectF detailBounds = QFontMetricsF(caption).boundingRect(QRectF(0, 0, area.width(), 1000),
                                                                  Qt::AlignHCenter | Qt::TextWordWrap, q(detail));
  const double total = symbol + 4 + lineHeight(headline) + 4 + detailBounds.height();
  double y = area.center().y() - total / 2;
  ui::Symbols::paint(p, "gauge.with.dots.needle.33percent", QRectF(area.center().x() - symbol / 2, y, symbol, symbol),
                     Colors::accent(scheme));
  y += symbol + 4;
  drawLine(p, QRectF(area.left(), y, area.width(), lineHeight(headline)), widgetText("Open Ombrelith"), headline,
           Colors::label(scheme), Qt::AlignHCenter | Qt::AlignVCenter);
  y += lineHeight(headline) + 4;
  p.setFont(caption);
  p.setPen(Colors::secondaryLabel(scheme));
  p.drawText(QRectF(area.left(), y, area.width(), detailBounds.height()), Qt::AlignHCenter | Qt::TextWordWrap,
             q(detail));
}

// Meant for entries without figures: one text for the signed build, the other for whatever else
// keeps the figures away.
std::string openAppDetail(const SystemEntry& entry) {
  if (std::holds_alternative<SystemEntry::NeedsSignedBuild>(entry.state))
    return widgetText("Widgets need a signed build of Ombrelith.");
  return widgetText("Figures appear while Ombrelith is running.");
}

// The three columns of the medium layout, within `area`.
void drawMediumRow(QPainter& p, const QRectF& area, const WidgetSnapshot& s, ColorScheme scheme) {
  const double gap = 12;
  // Three columns and two gaps fill the width: 324 gives columns of 100, starting at 0, 112 and
  // 224.
  const double column = (area.width() - 2 * gap) / 3;
  const QRectF first(area.left(), area.top(), column, area.height());
  const QRectF second(first.right() + gap, area.top(), column, area.height());
  const QRectF third(second.right() + gap, area.top(), column, area.height());

  drawMetricFigure(p, first.topLeft(), column, widgetText("CPU"), "cpu", percentText(s.cpuPercent), std::nullopt,
                   scheme);
  // Figures are placed from the top of a column, the sparkline and the gauge from its bottom, so
  // the latter stay put whatever height the texts take.
  drawSparkline(p, QRectF(first.left(), first.bottom() - sparklineHeight, column, sparklineHeight), s.cpuHistory,
                scheme);

  // Translator: under used memory: the computer's total memory, e.g. of 48 GB.
  drawMetricFigure(p, second.topLeft(), column, widgetText("Memory"), "memorychip", memoryText(s.memoryUsedBytes),
                   widgetText("of %@", memoryText(s.memoryTotalBytes)), scheme);
  drawGauge(p, QRectF(second.left(), second.bottom() - 6, column, 6), memoryFraction(s), scheme);

  // The third column belongs to the battery; a computer without one gets the GPU figure there,
  // which may itself be absent and then reads as a dash.
  if (s.battery) {
    drawMetricFigure(p, third.topLeft(), column, widgetText("Battery"),
                     batterySymbol(s.battery->isCharging, s.battery->percent), percentText(s.battery->percent),
                     batteryStateText(s.battery->isCharging, s.battery->onAC), scheme);
  } else {
    drawMetricFigure(p, third.topLeft(), column, widgetText("GPU"), "cube.transparent", gpuText(s.gpuPercent),
                     std::nullopt, scheme);
  }
}

void drawSmall(QPainter& p, const QRectF& area, const WidgetSnapshot& s, ColorScheme scheme) {
  double y = area.top();
  y += drawMetricLabel(p, QPointF(area.left(), y), area.width(), widgetText("CPU"), "cpu", scheme) + 4;
  const QFont big = bigFigureFont();
  // The big figure shrinks first when it is too wide, so a percentage with three digits need not
  // be cut at once.
  drawFigure(p, QRectF(area.left(), y, area.width(), lineHeight(big)), percentText(s.cpuPercent), big,
             Colors::label(scheme));
  drawSparkline(p, QRectF(area.left(), area.bottom() - sparklineHeight, area.width(), sparklineHeight), s.cpuHistory,
                scheme);
}

void drawLarge(QPainter& p, const QRectF& area, const WidgetSnapshot& s, core::Date now, ColorScheme scheme) {
  // The upper part gets exactly the inner height of a medium widget, so the three columns look the
  // same in both sizes. The separator and the app list follow below it.
  const double mediumHeight = familySize(WidgetFamily::medium).height() - 2 * facePadding;
  drawMediumRow(p, QRectF(area.left(), area.top(), area.width(), mediumHeight), s, scheme);
  double y = area.top() + mediumHeight + 12;
  p.setPen(QPen(Colors::separator(scheme), 1));
  p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  y += 12;
  y += drawMetricLabel(p, QPointF(area.left(), y), area.width(), widgetText("Top Apps"), "list.number", scheme) + 8;
  const QFont row = calloutFont();
  const double rowHeight = lineHeight(row);
  if (s.topApps.empty()) {
    drawLine(p, QRectF(area.left(), y, area.width(), lineHeight(captionFont())), widgetText("Nothing busy right now."),
             captionFont(), Colors::secondaryLabel(scheme));
  }
  for (const auto& app : s.topApps) {
    const QFont digits = monospacedDigits(row);
    const std::string cpu = percentText(app.cpuPercent);
    const std::string memory = memoryText(app.memoryBytes);
    // Each row is laid out from the right: memory at the edge, CPU 8 to its left, and the name in
    // what remains. With a width of 300, memory 50 and CPU 30, CPU starts at 212 and the name gets
    // 200. The widths are measured per row, and the name's is held at 0 when the figures leave no
    // room.
    const double memoryWidth = textWidth(digits, memory);
    const double cpuWidth = textWidth(digits, cpu);
    const double right = area.right();
    drawLine(p, QRectF(right - memoryWidth, y, memoryWidth, rowHeight), memory, digits, Colors::secondaryLabel(scheme),
             Qt::AlignRight | Qt::AlignVCenter);
    drawLine(p, QRectF(right - memoryWidth - 8 - cpuWidth, y, cpuWidth, rowHeight), cpu, digits, Colors::label(scheme),
             Qt::AlignRight | Qt::AlignVCenter);
    // App names are outside text: plain text, cut to fit.
    drawLine(p, QRectF(area.left(), y, std::max(0.0, area.width() - memoryWidth - cpuWidth - 8 - 4 - 8), rowHeight),
             app.name, row, Colors::label(scheme));
    y += rowHeight + 8;
  }
  // Anchored to the bottom edge and not to the end of the list. The age is counted to the face's
  // own time, so it moves on only when a face with a later time is painted.
  const double h = lineHeight(captionFont());
  drawLine(p, QRectF(area.left(), area.bottom() - h, area.width(), h), updatedAgoText(s.updatedAt, now), captionFont(),
           Colors::secondaryLabel(scheme));
}

// Looks up the colour by the mark's code as it stands in the snapshot. An unknown code gets grey,
// so a mark of a new kind is still drawn.
QColor markColor(const std::string& kind, ColorScheme scheme) {
  static const std::pair<std::string_view, SystemColor> table[] = {
      {"wake", SystemColor::orange},      {"sleep", SystemColor::indigo},  {"busy", SystemColor::blue},
      {"slowdown", SystemColor::red},     {"crash", SystemColor::red},     {"unplugged", SystemColor::green},
      {"plugged_in", SystemColor::green}, {"download", SystemColor::cyan}, {"alert", SystemColor::yellow},
      {"agent", SystemColor::orange},     {"note", SystemColor::purple},   {"sensor", SystemColor::green},
  };
  for (const auto& [code, color] : table)
    if (code == kind) return Colors::system(color, scheme);
  return Colors::system(SystemColor::gray, scheme);
}

// The link's square at the header's trailing end.
QRectF linkSquare(const QRectF& area) {
  // The one place that defines this square: drawToday() paints the symbol in it and yourDayRect()
  // makes it clickable.
  const double h = lineHeight(captionFont());
  return QRectF(area.right() - h, area.top(), h, h);
}

void drawToday(QPainter& p, const QRectF& area, const FaceState& face, ColorScheme scheme,
               const core::LocalCalendar& calendar) {
  // Two things can be missing, and each has its own text: without figures the general hint
  // appears, and with figures but no day yet, the text about waiting for it.
  const auto* s = face.system.figures();
  if (!s) return drawOpenApp(p, area, openAppDetail(face.system), scheme);
  if (!s->today)
    return drawOpenApp(p, area, widgetText("Your day appears after Ombrelith has read it, within 15 minutes."), scheme);
  const auto& today = *s->today;
  const double header = lineHeight(labelFont());
  // The header is filled from the right, and trailing marks where the free space ends. With the
  // edge at 300 and a link 14 wide, it goes to 280; a text 60 wide then takes 220 to 280 and
  // leaves 212 for the title. Parts that are absent take no space.
  double trailing = area.right();
  if (face.yourDayLink) {
    const QRectF link = linkSquare(area);
    ui::Symbols::paint(p, "arrow.up.forward.app", link, Colors::accent(scheme));
    trailing = link.left() - 6;
  }
  if (const auto inUse = inUseText(today.activeSeconds)) {
    const double w = textWidth(captionFont(), *inUse);
    drawLine(p, QRectF(trailing - w, area.top(), w, header), *inUse, captionFont(), Colors::secondaryLabel(scheme),
             Qt::AlignRight | Qt::AlignVCenter);
    trailing -= w + 8;
  }
  drawLine(p, QRectF(area.left(), area.top(), std::max(0.0, trailing - area.left()), header),
           widgetText("Today so far"), labelFont(), Colors::label(scheme));

  const double summaryHeight = lineHeight(captionFont());
  // The 8 is a gap of 4 above the ribbon and 4 below it. An area 126 high with a header of 16 and
  // a summary of 14 leaves 88: the canvas runs from 20 to 108 and the summary starts at 112.
  const QRectF canvas(area.left(), area.top() + header + 4, area.width(), area.height() - header - summaryHeight - 8);
  const auto ribbon = DayRibbon::layout(today, face.system.date, canvas.width(), canvas.height(), calendar);
  // The ribbon's coordinates start at the canvas's own corner, so the painter is moved there until
  // restore(). Later parts cover earlier ones: track, stretches, moments, the line for now, then
  // the labels.
  p.save();
  p.translate(canvas.topLeft());
  QColor track = Colors::label(scheme);
  track.setAlphaF(0.1);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(ribbon.track, 4, 4);
  for (const auto& stretch : ribbon.stretches) {
    QColor color = markColor(stretch.kind, scheme);
    color.setAlphaF(0.85);
    p.setBrush(color);
    p.drawRoundedRect(stretch.rect, 4, 4);
  }
  for (const auto& moment : ribbon.moments) {
    p.setBrush(markColor(moment.kind, scheme));
    p.drawEllipse(moment.rect);
  }
  QColor nowColor = Colors::label(scheme);
  nowColor.setAlphaF(0.6);
  p.setPen(QPen(nowColor, 1.5));
  p.drawLine(ribbon.nowFrom, ribbon.nowTo);
  const QFont small = captionFont();
  for (const auto& label : ribbon.labels) {
    const double h = lineHeight(small);
    // The rectangle is 2 wider than the measured text, so that rounding does not make drawLine cut
    // the label.
    drawLine(p, QRectF(label.x, label.centreY - h / 2, textWidth(small, label.text) + 2, h), label.text, small,
             Colors::secondaryLabel(scheme));
  }
  p.restore();
  drawLine(p, QRectF(area.left(), area.bottom() - summaryHeight, area.width(), summaryHeight), todaySummary(today),
           captionFont(), Colors::secondaryLabel(scheme));
}

void drawSwitch(QPainter& p, const QRectF& rect, bool on, ColorScheme scheme) {
  p.setPen(Qt::NoPen);
  p.setBrush(on ? Colors::system(SystemColor::orange, scheme) : Colors::quaternaryFill(scheme));
  p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  // The knob keeps 2 free on each side. In a switch of 38 by 22 it is 18 across and starts 2 from
  // the left when off, 18 from the left when on.
  const double knob = rect.height() - 4;
  const double x = on ? rect.right() - 2 - knob : rect.left() + 2;
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, rect.top() + 2, knob, knob));
}

void drawStayAwake(QPainter& p, const QRectF& area, const FaceState& face, ColorScheme scheme) {
  // No value means the state could not be read, which is not the same as off; there is then no
  // switch to draw, and toggleRect() gives none either.
  if (!face.stayAwake.isOn)
    return drawOpenApp(p, area, widgetText("Open Ombrelith once to use Stay Awake here."), scheme);
  const bool on = *face.stayAwake.isOn;
  const QRectF cup(area.left(), area.top(), 30, 30);
  if (on) {
    // The orange gradient: the colour, lighter at the top.
    QLinearGradient gradient(cup.topLeft(), cup.bottomLeft());
    const QColor orange = Colors::system(SystemColor::orange, scheme);
    gradient.setColorAt(0, orange.lighter(125));
    gradient.setColorAt(1, orange);
    // The symbol is first drawn in black on a transparent image. SourceIn then lays the gradient
    // only where the symbol has covered it, which colours the shape and keeps its soft edges. The
    // image has two pixels per unit, 60 by 60 for a cup of 30. The inner block ends the image's
    // painter before the image is drawn.
    QImage mark(cup.size().toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    mark.setDevicePixelRatio(2);
    mark.fill(Qt::transparent);
    {
      QPainter mp(&mark);
      ui::Symbols::paint(mp, "cup.and.saucer.fill", QRectF(QPointF(0, 0), cup.size()), Qt::black);
      mp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      QLinearGradient local(QPointF(0, 0), QPointF(0, cup.height()));
      local.setStops(gradient.stops());
      mp.fillRect(QRectF(QPointF(0, 0), cup.size()), local);
    }
    p.drawImage(cup, mark);
  } else {
    ui::Symbols::paint(p, "cup.and.saucer", cup, Colors::secondaryLabel(scheme));
  }
  // toggleRect() wants the size of the whole face, so the padding that paintFace() took off is
  // added back. It has a value here because the kind is stayAwake and the state was checked above.
  const auto toggle = *toggleRect(face, area.size() + QSizeF(2 * facePadding, 2 * facePadding));
  const double caption = lineHeight(captionFont());
  const double label = lineHeight(labelFont());
  drawLine(p, QRectF(area.left(), toggle.top() - 4 - label, area.width(), label), widgetText("Stay Awake"), labelFont(),
           Colors::label(scheme));
  drawLine(p, QRectF(area.left(), toggle.center().y() - caption / 2, area.width() - toggle.width(), caption),
           on ? widgetText("On") : widgetText("Off"), captionFont(), Colors::secondaryLabel(scheme));
  drawSwitch(p, toggle, on, scheme);
}

void drawControl(QPainter& p, const QRectF& area, const FaceState& face, ColorScheme scheme) {
  const bool toggle = face.kind == WidgetKind::stayAwakeControl;
  // Only the Stay Awake control has an on state; for the keyboard button controlOn is ignored.
  const bool on = toggle && face.controlOn;
  const double d = area.height();
  const QRectF circle(area.left(), area.top(), d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? Colors::system(SystemColor::orange, scheme) : Colors::quaternaryFill(scheme));
  p.drawEllipse(circle);
  const std::string_view symbol = toggle ? (on ? "cup.and.saucer.fill" : "cup.and.saucer") : "keyboard";
  // A quarter is taken off each side, so the symbol fills half the circle: 20 across in a circle
  // of 40.
  ui::Symbols::paint(p, symbol, circle.adjusted(d * 0.25, d * 0.25, -d * 0.25, -d * 0.25),
                     on ? QColor(Qt::white) : Colors::label(scheme));
  const QRectF text(circle.right() + 10, area.top(), area.width() - d - 10, d);
  const QFont title = headlineFont();
  if (face.error) {
    // A control has no room for a banner: the failure stands under its title.
    const std::string name = toggle ? widgetText("Stay Awake") : widgetText("Clean Keyboard");
    drawLine(p, QRectF(text.left(), text.top(), text.width(), lineHeight(title)), name, title, Colors::label(scheme));
    p.setFont(captionFont());
    p.setPen(Colors::alarm(scheme));
    p.drawText(QRectF(text.left(), text.top() + lineHeight(title), text.width(), d - lineHeight(title)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, q(*face.error));
    return;
  }
  if (toggle) {
    // The two lines meet at the middle of the height, the title above it and the state below.
    drawLine(p, QRectF(text.left(), text.center().y() - lineHeight(title), text.width(), lineHeight(title)),
             widgetText("Stay Awake"), title, Colors::label(scheme));
    drawLine(p, QRectF(text.left(), text.center().y(), text.width(), lineHeight(captionFont())),
             on ? widgetText("On") : widgetText("Off"), captionFont(), Colors::secondaryLabel(scheme));
  } else {
    drawLine(p, text, widgetText("Clean Keyboard"), title, Colors::label(scheme));
  }
}

}  // namespace

// Fills in only what the given kind draws; the other fields keep their defaults. The keyboard
// button needs no state at all. Files are read here, on each call.
FaceState loadFace(WidgetKind kind, WidgetFamily family, const WidgetSetup& setup, core::Date now, bool preview) {
  FaceState face;
  face.kind = kind;
  face.family = family;
  face.now = now;
  switch (kind) {
    case WidgetKind::system:
    case WidgetKind::today: {
      const SystemWidgetProvider provider(setup);
      if (preview) {
        face.system = provider.snapshot(now, true);
      } else {
        const auto timeline = provider.timeline(now);
        face.system = timeline.front();
        // A second entry exists only while there are figures, and its date is when they turn
        // stale. Without it staleAt stays empty, as a hint does not expire.
        if (timeline.size() > 1) face.staleAt = timeline[1].date;
      }
      // Building the link is the test of whether it can be offered. Only the answer is kept: the
      // link itself, with its token, is dropped.
      if (kind == WidgetKind::today) face.yourDayLink = controlURL(readouts::ControlLink::YourDay{}, setup).has_value();
      break;
    }
    case WidgetKind::stayAwake:
      face.stayAwake = StayAwakeProvider(setup).snapshot(now);
      break;
    case WidgetKind::stayAwakeControl:
      face.controlOn = preview ? StayAwakeValue::previewValue : StayAwakeValue::currentValue(setup);
      break;
    case WidgetKind::cleanKeyboardControl:
      break;
  }
  return face;
}

// Call it only with staleAt set, as the date is read without a check. The face then shows the
// hint, dated to the planned moment, and staleAt is cleared so that it does not turn stale a
// second time.
FaceState turnedStale(FaceState face) {
  face.system = SystemEntry{*face.staleAt, SystemEntry::OpenApp{}};
  face.staleAt.reset();
  return face;
}

std::optional<QRectF> toggleRect(const FaceState& face, QSizeF size) {
  if (face.kind != WidgetKind::stayAwake || !face.stayAwake.isOn) return std::nullopt;
  const QSizeF knob(38, 22);
  // Counted from the bottom right corner of the whole face: at 170 by 170 the switch starts at
  // 116, 132. There is no rectangle when no switch is drawn.
  return QRectF(size.width() - facePadding - knob.width(), size.height() - facePadding - knob.height(), knob.width(),
                knob.height());
}

std::optional<QRectF> yourDayRect(const FaceState& face, QSizeF size) {
  if (face.kind != WidgetKind::today || !face.yourDayLink) return std::nullopt;
  // These are the conditions under which drawToday() paints the mark; where it shows a hint
  // instead, a click must not open the day.
  const auto* s = face.system.figures();
  if (!s || !s->today) return std::nullopt;
  // A little larger than the drawn mark, so that it is easy to hit.
  return linkSquare(QRectF(facePadding, facePadding, size.width() - 2 * facePadding, size.height() - 2 * facePadding))
      .adjusted(-4, -4, 4, 4);
}

// Tells what a click at a point means, with the point in the face's own coordinates and the size
// the one it is painted at. The two controls act as a whole, wherever they are hit; the widgets
// have at most one active spot, and the rest is body.
FaceHit faceHit(const FaceState& face, QSizeF size, QPointF point) {
  switch (face.kind) {
    case WidgetKind::stayAwakeControl:
      return FaceHit::toggle;
    case WidgetKind::cleanKeyboardControl:
      return FaceHit::button;
    case WidgetKind::stayAwake:
      // The active area reaches 6 beyond the switch on each side, 50 by 34 for a switch of 38 by
      // 22.
      if (const auto rect = toggleRect(face, size); rect && rect->adjusted(-6, -6, 6, 6).contains(point))
        return FaceHit::toggle;
      return FaceHit::body;
    case WidgetKind::today:
      if (const auto rect = yourDayRect(face, size); rect && rect->contains(point)) return FaceHit::yourDay;
      return FaceHit::body;
    case WidgetKind::system:
      return FaceHit::body;
  }
  return FaceHit::body;
}

void paintFace(QPainter& p, const FaceState& face, QSizeF size, ColorScheme scheme,
               const core::LocalCalendar& calendar) {
  // Colours, hints and the banner's clip below are undone by the restore() at the end, so the
  // caller's painter comes back as it was.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF bounds(QPointF(0, 0), size);
  p.setPen(Qt::NoPen);
  p.setBrush(Colors::cardBackground(scheme));
  // Half the height as radius gives a control fully round ends.
  const double corner = face.family == WidgetFamily::control ? size.height() / 2 : faceCorner;
  p.drawRoundedRect(bounds, corner, corner);

  // Widgets other than controls must keep facePadding here: drawStayAwake() adds it back to find
  // the face's size, and the hit rectangles count from it.
  const double pad = face.family == WidgetFamily::control ? 10 : facePadding;
  const QRectF area = bounds.adjusted(pad, pad, -pad, -pad);
  switch (face.kind) {
    case WidgetKind::system:
      // Figures decide first, then the family; a family that is neither small nor large gets the
      // medium row.
      if (const auto* s = face.system.figures()) {
        if (face.family == WidgetFamily::small)
          drawSmall(p, area, *s, scheme);
        else if (face.family == WidgetFamily::large)
          drawLarge(p, area, *s, face.now, scheme);
        else
          drawMediumRow(p, area, *s, scheme);
      } else {
        drawOpenApp(p, area, openAppDetail(face.system), scheme);
      }
      break;
    case WidgetKind::today:
      drawToday(p, area, face, scheme, calendar);
      break;
    case WidgetKind::stayAwake:
      drawStayAwake(p, area, face, scheme);
      break;
    case WidgetKind::stayAwakeControl:
    case WidgetKind::cleanKeyboardControl:
      drawControl(p, area, face, scheme);
      break;
  }

  // Controls are left out because drawControl() has already shown the error under the title.
  if (face.error && face.family != WidgetFamily::control) {
    // The failed action's text, over the bottom of the widget for a while.
    const QFont font = captionFont();
    const QRectF bounds2 = QFontMetricsF(font).boundingRect(QRectF(0, 0, size.width() - 2 * pad, 1000),
                                                            Qt::AlignHCenter | Qt::TextWordWrap, q(*face.error));
    // The added 12 is the margin of 6 above and below the text, which the drawing takes off again;
    // a text 28 high gets a banner of 40 along the bottom edge.
    const QRectF banner(0, size.height() - bounds2.height() - 12, size.width(), bounds2.height() + 12);
    // The banner is a plain rectangle over the full width, so it is clipped to the card's outline
    // and does not stick out at the round corners.
    QPainterPath clip;
    clip.addRoundedRect(bounds, corner, corner);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::alarm(scheme));
    p.drawRect(banner);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(banner.adjusted(pad, 6, -pad, -6), Qt::AlignHCenter | Qt::TextWordWrap, q(*face.error));
  }
  p.restore();
}

}  // namespace ombrelith::widgets
