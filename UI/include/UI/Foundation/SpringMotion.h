#pragma once

// Springs and the desktop's wish for less motion, shared by the views that
// glide something into place.

#include <QEasingCurve>
#include <optional>

namespace ombrelith::ui::SpringMotion {

// True when the desktop asks for no animations: the settings portal's
// "org.gnome.desktop.interface" "enable-animations" answering false (read
// once); off when nobody answers. A set override wins (tests, renders).
bool reduceMotion();
void overrideReduceMotion(std::optional<bool> on);

// A damped spring of response 0.3 s and damping fraction 0.82 (the drag
// settle), as an easing curve over `settleMilliseconds`.
QEasingCurve settleCurve();
inline constexpr int settleMilliseconds = 450;
// The same spring's position (0 to about 1) after `seconds`.
double settlePosition(double seconds);

}  // namespace ombrelith::ui::SpringMotion
