#pragma once

// Springs and the desktop's wish for less motion, shared by the views that
// glide something into place.

#include <QEasingCurve>

class QScrollBar;
#include <optional>

namespace ombrelith::ui::SpringMotion {

// True when the desktop asks for no animations, as the app's accessibility
// settings hold it now (followed while running). A set override wins
// (tests, renders); none gives the desktop's again.
bool reduceMotion();
void overrideReduceMotion(std::optional<bool> on);

// A damped spring of response 0.3 s and damping fraction 0.82 (the drag
// settle), as an easing curve over `settleMilliseconds`.
QEasingCurve settleCurve();
inline constexpr int settleMilliseconds = 450;
// The same spring's position (0 to about 1) after `seconds`.
double settlePosition(double seconds);

// The spring a list glides along to a row it centres (response 0.35 s,
// damping fraction 0.85), as an easing curve over `listSpringMilliseconds`.
QEasingCurve listSpringCurve();
inline constexpr int listSpringMilliseconds = 450;

// Moves `bar` to `value` (kept within its range): at once when motion is
// reduced or the bar is not on screen, else gliding there along `curve` for
// `milliseconds`. A newer move replaces one under way.
void scroll(QScrollBar& bar, int value, const QEasingCurve& curve, int milliseconds);

}  // namespace ombrelith::ui::SpringMotion
