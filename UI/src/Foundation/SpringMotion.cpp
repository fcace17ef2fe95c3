/*
 * Supplies spring-shaped easing curves and glides scroll bars along them. Each easing function
 * turns animation progress from 0 to 1 into seconds and evaluates one shared spring formula.
 * Scrolling keeps a single named animation as a child of the bar and reuses it, and it jumps
 * straight to the target when motion is reduced.
 */
#include "UI/Foundation/SpringMotion.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "UI/Foundation/AccessibilitySettings.h"

namespace ombrelith::ui::SpringMotion {

namespace {

constexpr double springResponse = 0.3, springDamping = 0.82;
constexpr double listResponse = 0.35, listDamping = 0.85;

// Underdamped: the response is the undamped period.
double springPosition(double seconds, double response, double damping) {
  const double omega = 2 * std::numbers::pi / response;
  const double decay = damping * omega;
  // Damping must stay below 1: at 1 this is zero and the formula below divides by it.
  const double damped = omega * std::sqrt(1 - damping * damping);
  if (seconds <= 0) return 0;
  return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

qreal settleEasing(qreal progress) {
  return settlePosition(progress * settleMilliseconds / 1000.0);
}

qreal listEasing(qreal progress) {
  return springPosition(progress * listSpringMilliseconds / 1000.0, listResponse, listDamping);
}

}  // namespace

bool reduceMotion() { return AccessibilitySettings::shared().reduceMotion(); }

void overrideReduceMotion(std::optional<bool> on) {
  auto& settings = AccessibilitySettings::shared();
  // The current overrides are copied and written back whole, so the other settings keep their
  // values.
  auto overrides = settings.overrides();
  overrides.reduceMotion = on;
  settings.setOverrides(overrides);
}

double settlePosition(double seconds) { return springPosition(seconds, springResponse, springDamping); }

QEasingCurve settleCurve() {
  QEasingCurve curve;
  curve.setCustomType(settleEasing);
  return curve;
}

QEasingCurve listSpringCurve() {
  QEasingCurve curve;
  curve.setCustomType(listEasing);
  return curve;
}

void scroll(QScrollBar& bar, int value, const QEasingCurve& curve, int milliseconds) {
  auto* under = bar.findChild<QVariantAnimation*>(QStringLiteral("scrollGlide"), Qt::FindDirectChildrenOnly);
  // A running glide is stopped even if the code below jumps, or its next step would overwrite the
  // new value.
  if (under) under->stop();
  value = std::clamp(value, bar.minimum(), bar.maximum());
  // The bar itself may be hidden (a list without one): its scroll area is
  // what shows.
  QWidget* shown = &bar;
  for (QWidget* w = &bar; w; w = w->parentWidget())
    if (qobject_cast<QAbstractScrollArea*>(w)) {
      shown = w;
      break;
    }
  // The target is already clamped here, so asking a bar at its end to go further starts no
  // animation.
  if (reduceMotion() || !shown->isVisible() || bar.value() == value) {
    bar.setValue(value);
    return;
  }
  if (!under) {
    under = new QVariantAnimation(&bar);
    under->setObjectName(QStringLiteral("scrollGlide"));
    QObject::connect(under, &QVariantAnimation::valueChanged, &bar,
                     [&bar](const QVariant& at) { bar.setValue(at.toInt()); });
  }
  under->setDuration(milliseconds);
  under->setEasingCurve(curve);
  // Starting from the current value lets an interrupted glide carry on from where it stopped.
  under->setStartValue(bar.value());
  under->setEndValue(value);
  under->start();
}

}  // namespace ombrelith::ui::SpringMotion
