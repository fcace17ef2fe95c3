/*
 * Draws the focused folder as rings of slices around a centre disc, and turns mouse and keyboard
 * input into changes of focus and hover. Both live in the model: the input handlers write there,
 * and the model's signals schedule the repaint. Painting and hit testing derive their geometry
 * from the current size by the same function, so the slice under the pointer is the one drawn
 * there. Hover is cleared on each change of focus made here, because the hovered slice belongs to
 * the map being left.
 */
#include "UI/Pages/Storage/StorageSunburst.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {

namespace {

constexpr double degreesPerRadian = 180.0 / std::numbers::pi;

// The sector of one slice: stored angles run clockwise from 12 o'clock.
QPainterPath sector(const StorageSunburst::Geometry& g, const storage::SunburstSegment& s) {
  // Rings count from 1. With an inner radius of 60 and a ring width of 35, ring 2 reaches from 95
  // to 130.
  const double outer = g.innerRadius + s.ring * g.ringWidth;
  const double inner = g.innerRadius + (s.ring - 1) * g.ringWidth;
  // Qt measures degrees counter-clockwise from 3 o'clock.
  const double start = 90 - s.startAngle * degreesPerRadian;
  // Negative, so that the slice runs clockwise. A stored slice from 0 to π/2 starts at 90° and
  // sweeps by -90°, ending at 3 o'clock.
  const double sweep = -(s.endAngle - s.startAngle) * degreesPerRadian;
  QPainterPath path;
  const QRectF outerBox(g.center.x() - outer, g.center.y() - outer, 2 * outer, 2 * outer);
  const QRectF innerBox(g.center.x() - inner, g.center.y() - inner, 2 * inner, 2 * inner);
  path.arcMoveTo(outerBox, start);
  path.arcTo(outerBox, start, sweep);
  // The inner arc runs backwards from where the outer one ended. arcTo joins the two with one
  // straight side, and closing the path adds the other.
  path.arcTo(innerBox, start + sweep, -sweep);
  path.closeSubpath();
  return path;
}

// Slices are compared by id, not by their angles or contents. Two empty values count as the same,
// an empty and a filled one as different.
bool sameSlice(const std::optional<storage::SunburstSegment>& a, const std::optional<storage::SunburstSegment>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->id() == b->id();
}

std::string nodeName(const storage::StorageNode& node) { return StorageStyle::displayName(node); }

}  // namespace

// Four rings fill the space between the disc and the edge. A widget of 400 × 300 has an outer
// radius of 150, an inner radius of 45, rings 26.25 wide and a label box with sides of 69.75. The
// box's corners reach slightly past the disc, about 1.1 times its radius from the centre.
StorageSunburst::Geometry StorageSunburst::geometry(QSizeF size) {
  Geometry g;
  g.center = {size.width() / 2, size.height() / 2};
  g.outerRadius = std::min(size.width(), size.height()) * 0.5;
  g.innerRadius = 0.3 * g.outerRadius;
  g.ringWidth = (g.outerRadius - g.innerRadius) * 0.25;
  const double side = 1.55 * g.innerRadius;
  g.labelBox = QRectF(g.center.x() - side / 2, g.center.y() - side / 2, side, side);
  return g;
}

QColor StorageSunburst::sliceColor(const storage::SunburstSegment& segment, ColorScheme scheme, Contrast contrast) {
  const auto* node = segment.node();
  // A slice without a node stands for merged smaller items. It has no branch colour to show, and
  // neither has a group of small files.
  if (!node || node->kind == storage::StorageNode::Kind::smallFiles) return StorageStyle::dimmed(scheme, contrast);
  QColor color = StorageStyle::branchColor(segment.branch, scheme, contrast);
  // Colours fade outwards: ring 1 is at 1, ring 2 at 0.86, ring 4 at 0.58. A file in ring 2 comes
  // to 0.86 × 0.55, about 0.47, which sets it apart from the folders beside it.
  double opacity = 1 - 0.14 * (segment.ring - 1);
  if (node->kind == storage::StorageNode::Kind::file) opacity *= 0.55;
  // Multiplied, not replaced, because a negative branch gives a grey that is already translucent.
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

// Lightens the slice in the dark scheme and darkens it in the light one. It is translucent, so the
// branch colour still shows through.
QColor StorageSunburst::hoverOverlay(ColorScheme scheme, Contrast contrast) {
  const bool strong = contrast == Contrast::increased;
  if (scheme == ColorScheme::dark) {
    QColor white(Qt::white);
    white.setAlphaF(strong ? 0.40 : 0.28);
    return white;
  }
  QColor black(Qt::black);
  black.setAlphaF(strong ? 0.30 : 0.18);
  return black;
}

std::string StorageSunburst::shareText(std::uint64_t slice, std::uint64_t folderSize, const std::string& folderName) {
  // An empty folder gives a dash instead of a division by zero. Otherwise 50 of 200 bytes becomes
  // 25 before formatting.
  const auto percent = folderSize == 0 ? std::string(core::Formatters::dash)
                                       : core::Formatters::percent(
                                             static_cast<double>(slice) / static_cast<double>(folderSize) * 100, 0);
  return uiText("%@ of %@", percent, folderName);
}

StorageSunburst::StorageSunburst(StorageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  // Without tracking, Qt reports mouse moves only while a button is held, and hovering would do
  // nothing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAccessibleName(QString::fromStdString(accessibilitySummary()));
  // The accessible name mentions the focused folder and its first children, so it has to be
  // renewed together with the picture.
  connect(&model_, &StorageModel::mapChanged, this, [this] {
    setAccessibleName(QString::fromStdString(accessibilitySummary()));
    update();
  });
  connect(&model_, &StorageModel::hoveredChanged, this, qOverload<>(&QWidget::update));
  followContrast(this, [this](Contrast contrast) { setContrast(contrast); });
}

void StorageSunburst::setContrast(Contrast contrast) {
  contrast_ = contrast;
  update();
}

// The layout expects offsets from the centre, not widget coordinates, and the same radii that
// sector draws with.
std::optional<storage::SunburstSegment> StorageSunburst::segmentAt(QPointF point) const {
  const auto g = geometry(size());
  return storage::SunburstLayout::segment(point.x() - g.center.x(), point.y() - g.center.y(), model_.segments(),
                                          g.innerRadius, g.ringWidth);
}

void StorageSunburst::hover(std::optional<QPointF> point) {
  // Stays empty when the pointer has left the widget or is over no slice, which clears the hover
  // below.
  std::optional<storage::SunburstSegment> found;
  if (point) found = segmentAt(*point);
  // Moving inside one slice writes nothing.
  if (sameSlice(found, model_.hovered())) return;
  model_.setHovered(std::move(found));
}

void StorageSunburst::click(QPointF point) {
  const auto g = geometry(size());
  const double dx = point.x() - g.center.x(), dy = point.y() - g.center.y();
  // The disc is tested first because it isn't a slice: a click on it goes up one level.
  if (std::sqrt(dx * dx + dy * dy) < g.innerRadius) {
    const auto crumbs = model_.breadcrumb();
    // The last crumb is the folder in focus, so the one before it is its parent. The size test
    // also keeps the unsigned subtraction from wrapping; at the top the click only clears the
    // hover.
    if (crumbs.size() > 1) model_.focus(crumbs[crumbs.size() - 2]);
    model_.setHovered(std::nullopt);
    return;
  }
  const auto found = segmentAt(point);
  // Only folders can be entered; files, groups of small files and merged slices ignore the click.
  // The node test also keeps merged slices away from std::get below, which would throw for them.
  if (!found || !found->node() || !found->node()->isDirectory()) return;
  model_.focus(std::get<storage::NodeRef>(found->content));
  model_.setHovered(std::nullopt);
}

// Returns whether the key was used. On false, keyPressEvent passes it to QWidget, so that Escape
// at the top level, for example, can still reach a parent.
bool StorageSunburst::press(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // Left and Right move through the innermost ring only. A slice hovered further out isn't
      // found in this list, so the walk then starts from one end as if nothing were hovered.
      std::vector<storage::SunburstSegment> first;
      for (const auto& s : model_.segments())
        if (s.ring == 1) first.push_back(s);
      if (first.empty()) return false;
      // Sorted by angle, so that Right moves clockwise whatever the order in the model.
      std::stable_sort(first.begin(), first.end(),
                       [](const auto& a, const auto& b) { return a.startAngle < b.startAngle; });
      const auto& hovered = model_.hovered();
      const auto at =
          std::find_if(first.begin(), first.end(), [&](const auto& s) { return hovered && s.id() == hovered->id(); });
      std::size_t next;
      if (at == first.end())
        next = key == Qt::Key_Right ? 0 : first.size() - 1;
      else {
        const auto index = static_cast<std::size_t>(at - first.begin());
        // Wraps at both ends. Of five slices, Right goes from 4 to 0, and Left goes from 0 to (0 +
        // 5 - 1) % 5 = 4; adding the size before subtracting keeps the unsigned value from going
        // below zero.
        next = key == Qt::Key_Right ? (index + 1) % first.size() : (index + first.size() - 1) % first.size();
      }
      model_.setHovered(first[next]);
      return true;
    }
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
      const auto& hovered = model_.hovered();
      // The same rule as for a click: without a hovered folder the key isn't used.
      if (!hovered || !hovered->node() || !hovered->node()->isDirectory()) return false;
      model_.focus(std::get<storage::NodeRef>(hovered->content));
      model_.setHovered(std::nullopt);
      return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Escape: {
      const auto crumbs = model_.breadcrumb();
      // At the top there is no parent, so the key is left to others.
      if (crumbs.size() < 2) return false;
      model_.focus(crumbs[crumbs.size() - 2]);
      model_.setHovered(std::nullopt);
      return true;
    }
    default:
      return false;
  }
}

std::string StorageSunburst::accessibilitySummary() const {
  const auto folder = model_.focusedNode();
  if (!folder) return uiText("Storage map");
  std::string largest;
  const auto& children = folder->children();
  // Takes the first three children as they come, so the text is right only while children are held
  // largest first.
  for (std::size_t i = 0; i < std::min<std::size_t>(3, children.size()); ++i) {
    if (i > 0) largest += "; ";
    largest += children[i]->name + ", " + core::Formatters::bytes(children[i]->size);
  }
  return uiText("Storage map of %@, %@. Largest: %@", folder->name, core::Formatters::bytes(folder->size), largest);
}

void StorageSunburst::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto scheme = desktopColorScheme();
  const auto g = geometry(size());
  const QColor window = Tokens::Colors::windowBackground(scheme);
  const QColor disc = Tokens::Colors::mix(window, Tokens::Colors::label(scheme), 0.08);
  const QColor gap = window;
  painter.setPen(Qt::NoPen);
  painter.setBrush(disc);
  painter.drawEllipse(g.center, g.innerRadius, g.innerRadius);
  const auto& hovered = model_.hovered();
  const auto overlay = hoverOverlay(scheme, contrast_);
  const auto& segments = model_.segments();
  // The paths are kept for the second pass, so each sector is worked out once for both fill and
  // outline. Outlining in the first pass would let the next slice's fill cover half of the line
  // before it.
  std::vector<QPainterPath> paths;
  paths.reserve(segments.size());
  for (const auto& s : segments) {
    paths.push_back(sector(g, s));
    painter.fillPath(paths.back(), sliceColor(s, scheme, contrast_));
    // Painted over the slice's own fill but before the outlines, so the gaps stay visible around
    // it.
    if (hovered && s.id() == hovered->id()) painter.fillPath(paths.back(), overlay);
  }
  // The outlines, over every fill, read as thin gaps between slices and rings.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(gap, 1));
  for (const auto& path : paths) painter.drawPath(path);
  // Drawn after the thin gaps, which would otherwise cut into this stronger outline.
  if (contrast_ == Contrast::increased && hovered) {
    painter.setPen(QPen(Tokens::Colors::label(scheme), 1.5));
    painter.drawPath(sector(g, *hovered));
  }
  paintLabel(painter, g);
}

void StorageSunburst::paintLabel(QPainter& painter, const Geometry& g) {
  const auto folder = model_.focusedNode();
  const auto& hovered = model_.hovered();
  std::string name, detail;
  std::uint64_t size = 0;
  // The hovered slice takes precedence over the focused folder, and its share is measured against
  // that folder.
  if (hovered) {
    size = hovered->size();
    if (const auto* node = hovered->node())
      name = nodeName(*node);
    else
      name = StorageStyle::smallerItemsText(std::get<storage::SunburstSegment::Merged>(hovered->content).count);
    if (folder) detail = shareText(size, folder->size, folder->name);
  } else if (folder) {
    name = StorageStyle::displayName(*folder, StorageStyle::startupDiskName(model_.volume()));
    size = folder->size;
    detail = StorageStyle::filesText(folder->fileCount);
  } else {
    return;
  }
  const auto scheme = desktopColorScheme();
  const QRectF box = g.labelBox;
  const QString nameText = QString::fromStdString(name);
  const QString sizeText = QString::fromStdString(core::Formatters::bytes(size));
  const QString detailText = QString::fromStdString(detail);
  const QFont nameFont = Tokens::Typography::headline();
  QFont sizeFont = StorageStyle::centerFigureFont();
  // A long figure gets the smaller font rather than being cut.
  if (QFontMetricsF(sizeFont).horizontalAdvance(sizeText) > box.width()) {
    sizeFont = Tokens::Typography::subheadline();
    sizeFont.setWeight(QFont::DemiBold);
  }
  // The first of the two fonts in which the detail fits on one line. It stays empty when neither
  // fits or there is no detail, and the line is then left out.
  std::optional<QFont> detailFont;
  for (const auto& font : {Tokens::Typography::subheadline(), Tokens::Typography::caption2()})
    if (!detailText.isEmpty() && QFontMetricsF(font).horizontalAdvance(detailText) <= box.width()) {
      detailFont = font;
      break;
    }
  const QFontMetricsF nameMetrics(nameFont);
  // Measured in a box of practically endless height, which gives the full height of the wrapped
  // name.
  const double nameHeight =
      nameMetrics.boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::TextWordWrap | Qt::AlignHCenter, nameText).height();
  // A longer name is cut after two lines, since drawText clips to its rectangle.
  const double nameLines = std::min(nameHeight, nameMetrics.lineSpacing() * 2);
  const double sizeHeight = QFontMetricsF(sizeFont).height();
  const double detailHeight = detailFont ? QFontMetricsF(*detailFont).height() : 0;
  // The 2s are the spaces between lines. Heights of 20, 30 and 15 give 20 + 2 + 30 + 2 + 15 = 69,
  // which just fits a box of 69.75; in a box of 60 the detail goes and 52 remains.
  double total = nameLines + 2 + sizeHeight + (detailFont ? 2 + detailHeight : 0);
  // The label with its detail, without it, or nothing: the first that fits.
  if (total > box.height() && detailFont) {
    detailFont.reset();
    total = nameLines + 2 + sizeHeight;
  }
  if (total > box.height()) return;
  double y = box.center().y() - total / 2;
  painter.setPen(Tokens::Colors::label(scheme));
  painter.setFont(nameFont);
  painter.drawText(QRectF(box.left(), y, box.width(), nameLines), Qt::AlignHCenter | Qt::TextWordWrap, nameText);
  y += nameLines + 2;
  painter.setFont(sizeFont);
  // 20 wider on both sides than the box, because the smaller font isn't measured again and might
  // still be too wide.
  painter.drawText(QRectF(box.left() - 20, y, box.width() + 40, sizeHeight), Qt::AlignHCenter, sizeText);
  y += sizeHeight + 2;
  if (detailFont) {
    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    painter.setFont(*detailFont);
    painter.drawText(QRectF(box.left(), y, box.width(), detailHeight), Qt::AlignHCenter, detailText);
  }
}

void StorageSunburst::mouseMoveEvent(QMouseEvent* event) { hover(event->position()); }

void StorageSunburst::leaveEvent(QEvent*) { hover(std::nullopt); }

void StorageSunburst::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) click(event->position());
}

void StorageSunburst::keyPressEvent(QKeyEvent* event) {
  // Keys that press doesn't use go to the base class, which ignores them so that they travel on to
  // the parent widget.
  if (!press(event->key())) QWidget::keyPressEvent(event);
}

}  // namespace ombrelith::ui
