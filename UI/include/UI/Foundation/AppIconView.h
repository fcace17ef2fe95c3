#pragma once

// The icon of an app or process group in a square: apps and terminals show
// their own icon from the shared icon cache, filling the square; the system
// and the other users show a symbol inset by 15 % of the side on each edge;
// bare executables show the generic executable icon.
//
// The icon always stands beside the name it illustrates, so to assistive
// technology it is decoration.

#include <QWidget>

class QIcon;
class QPainter;
#include <string_view>

#include "Core/Records/AppIdentity.h"

namespace ombrelith::ui {

class IconCache;


class AppIconView : public QWidget {
  Q_OBJECT

 public:
  AppIconView(core::AppIdentity app, double size, QWidget* parent = nullptr);

  // Another cache than the shared one (previews, tests).
  void useCache(IconCache* cache) { cache_ = cache; }

  // The symbol a system identity shows; empty for the other kinds.
  static std::string_view symbolName(const core::AppIdentity& app);
  // Where the icon is drawn inside a square of `size`.
  static QRectF drawnRect(core::AppIdentity::Kind kind, double size);

  // Draws an identity's icon into a square as the view does (lists that
  // draw their rows themselves use it).
  static void paint(QPainter& painter, const core::AppIdentity& app, const QRectF& square, IconCache& cache);

  // The icon as a button shows it beside its title, `size` points square.
  static QIcon icon(const core::AppIdentity& app, double size);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  core::AppIdentity app_;
  double size_;
  IconCache* cache_ = nullptr;
};

}  // namespace ombrelith::ui
