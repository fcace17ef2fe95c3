#pragma once

// What one placed widget or control shows and where it answers a click,
// drawn with QPainter so that the desktop window, the gallery's previews and
// the offscreen renders draw the same thing.

#include <QRectF>
#include <QSizeF>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "OmbrelithWidgets/Controls.h"
#include "OmbrelithWidgets/SystemWidgetProvider.h"
#include "OmbrelithWidgets/WidgetKinds.h"
#include "UI/Foundation/Tokens.h"

class QPainter;

namespace ombrelith::core {
class LocalCalendar;
}

namespace ombrelith::widgets {

struct FaceState {
  WidgetKind kind = WidgetKind::system;
  WidgetFamily family = WidgetFamily::small;
  SystemEntry system{};        // the system and today widgets
  StayAwakeEntry stayAwake{};  // the stay-awake widget
  bool controlOn = false;      // the Stay Awake control
  bool yourDayLink = false;    // the today widget's link to the app's day
  core::Date now{};            // for "Updated … ago"
  // When the figures go stale: the timeline's second entry, due without a reload.
  std::optional<core::Date> staleAt;
  std::optional<std::string> error;  // the last action's failure, shown on the widget

  friend bool operator==(const FaceState&, const FaceState&) = default;
};

// Reads what a widget of a kind shows now; a preview is what the gallery
// shows (the sample figures when there are none).
FaceState loadFace(WidgetKind kind, WidgetFamily family, const WidgetSetup& setup, core::Date now, bool preview);

// The face once its stale moment has come: the open-the-app hint.
FaceState turnedStale(FaceState face);

enum class FaceHit {
  body,     // shows the app's main window
  toggle,   // flips Stay Awake
  button,   // Clean Keyboard
  yourDay,  // the today widget's link
};
FaceHit faceHit(const FaceState& face, QSizeF size, QPointF point);

// The switch of the stay-awake widget and the today widget's link, where
// they are drawn.
std::optional<QRectF> toggleRect(const FaceState& face, QSizeF size);
std::optional<QRectF> yourDayRect(const FaceState& face, QSizeF size);

void paintFace(QPainter& painter, const FaceState& face, QSizeF size, ui::ColorScheme scheme,
               const core::LocalCalendar& calendar);

}  // namespace ombrelith::widgets
