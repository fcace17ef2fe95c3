#pragma once

// The widget gallery: every kind the program offers with its name,
// description and families, previewed as the gallery previews it, and a
// button per family that places one on the desktop.

#include <QWidget>
#include <functional>

#include "OmbrelithWidgets/WidgetFace.h"

namespace ombrelith::core {
class LocalCalendar;
}

namespace ombrelith::widgets {

class GalleryWindow : public QWidget {
  Q_OBJECT

 public:
  // `preview` gives the face the gallery shows for a kind and family.
  GalleryWindow(std::function<FaceState(WidgetKind, WidgetFamily)> preview, const core::LocalCalendar& calendar,
                ui::ColorScheme scheme, QWidget* parent = nullptr);

  // Draws the previews again (the files changed).
  void refresh();

 signals:
  void placeRequested(ombrelith::widgets::WidgetKind kind, ombrelith::widgets::WidgetFamily family);

 private:
  void build();

  std::function<FaceState(WidgetKind, WidgetFamily)> preview_;
  const core::LocalCalendar& calendar_;
  ui::ColorScheme scheme_;
  QWidget* content_ = nullptr;
};

// A face drawn into an image at a scale, for previews and renders.
QImage faceImage(const FaceState& face, ui::ColorScheme scheme, const core::LocalCalendar& calendar, double scale,
                 double devicePixelRatio = 1);

}  // namespace ombrelith::widgets
