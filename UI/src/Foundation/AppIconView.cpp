/*
 * Draws an app's icon in a square, both as a fixed-size widget and as a QIcon for places that take
 * one. Both ways end in paint(), which gets the area from drawnRect() and then picks a cached icon
 * or a tinted symbol by the app's kind. Sizes are cleaned on the way in, so the later rounding to
 * int works on a finite number.
 */
#include "UI/Foundation/AppIconView.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/IconCache.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {
// Share of the side left free at each edge of a system symbol: a side of 20 gives 3 on each edge
// and a symbol 14 wide.
constexpr double appIconSymbolInset = 0.15;

// The finite test has to come first, as std::clamp hands a NaN back unchanged. Infinity becomes 0,
// not 4096.
double sanitizedIconSide(double size) { return std::isfinite(size) ? std::clamp(size, 0.0, 4096.0) : 0.0; }
}  // namespace

AppIconView::AppIconView(core::AppIdentity app, double size, QWidget* parent)
    : QWidget(parent), app_(std::move(app)), size_(sanitizedIconSide(size)) {
  markDecorative(this);
  setFixedSize(sizeHint());
}

QIcon AppIconView::icon(const core::AppIdentity& app, double size) {
  QIcon icon;
  const double side = sanitizedIconSide(size);
  // Drawn for plain screens and for 2x ones.
  for (const double scale : {1.0, 2.0}) {
    QPixmap pixmap(static_cast<int>(std::ceil(side * scale)), static_cast<int>(std::ceil(side * scale)));
    // From here the painter works in logical units, so both passes paint the same square. A side
    // of 16.5 gives 17 and then 33 device pixels.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, app, QRectF(0, 0, side, side), IconCache::shared());
    // Painting must be finished before the icon takes the pixmap.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QSize AppIconView::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

std::string_view AppIconView::symbolName(const core::AppIdentity& app) {
  if (app.kind != core::AppIdentity::Kind::system) return {};
  // Built on the first call for a system app and kept for later ones.
  static const std::string otherUsersID = core::AppIdentity::otherUsers().id;
  return app.id == otherUsersID ? "person.2.fill" : "applelogo";
}

QRectF AppIconView::drawnRect(core::AppIdentity::Kind kind, double size) {
  const double side = sanitizedIconSide(size);
  const QRectF square(0, 0, side, side);
  if (kind != core::AppIdentity::Kind::system) return square;
  const double inset = side * appIconSymbolInset;
  return square.adjusted(inset, inset, -inset, -inset);
}

void AppIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, app_, QRectF(0, 0, size_, size_), cache_ ? *cache_ : IconCache::shared());
}

void AppIconView::paint(QPainter& painter, const core::AppIdentity& app, const QRectF& square, IconCache& cache) {
  // drawnRect() works from the origin, so the result is moved to the square's corner. The height
  // is taken to equal the width.
  const QRectF target = drawnRect(app.kind, square.width()).translated(square.topLeft());
  switch (app.kind) {
    case core::AppIdentity::Kind::app:
    case core::AppIdentity::Kind::terminal:
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      cache.icon(app.iconKey).paint(&painter, target.toAlignedRect());
      break;
    case core::AppIdentity::Kind::system:
      painter.setRenderHint(QPainter::Antialiasing);
      Symbols::paint(painter, symbolName(app), target, Tokens::Colors::secondaryLabel(desktopColorScheme()));
      break;
    case core::AppIdentity::Kind::other:
      cache.executableIcon().paint(&painter, target.toAlignedRect());
      break;
  }
}

}  // namespace ombrelith::ui
