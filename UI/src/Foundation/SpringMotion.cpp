#include "UI/Foundation/SpringMotion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <cmath>
#include <numbers>

namespace ombrelith::ui::SpringMotion {

namespace {

std::optional<bool> reduceMotionOverride;

bool readPortalReduceMotion() {
  if (!QCoreApplication::instance()) return false;
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  auto call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                             "org.freedesktop.portal.Settings", "Read");
  call << QString("org.gnome.desktop.interface") << QString("enable-animations");
  QDBusReply<QDBusVariant> reply = bus.call(call, QDBus::Block, 500);
  if (!reply.isValid()) return false;
  QVariant value = reply.value().variant();
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value.typeId() == QMetaType::Bool && !value.toBool();
}

constexpr double springResponse = 0.3, springDamping = 0.82;

qreal settleEasing(qreal progress) {
  return settlePosition(progress * settleMilliseconds / 1000.0);
}

}  // namespace

bool reduceMotion() {
  if (reduceMotionOverride) return *reduceMotionOverride;
  static const bool read = readPortalReduceMotion();
  return read;
}

void overrideReduceMotion(std::optional<bool> on) { reduceMotionOverride = on; }

double settlePosition(double seconds) {
  // Underdamped: the response is the undamped period.
  const double omega = 2 * std::numbers::pi / springResponse;
  const double decay = springDamping * omega;
  const double damped = omega * std::sqrt(1 - springDamping * springDamping);
  if (seconds <= 0) return 0;
  return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

QEasingCurve settleCurve() {
  QEasingCurve curve;
  curve.setCustomType(settleEasing);
  return curve;
}

}  // namespace ombrelith::ui::SpringMotion
