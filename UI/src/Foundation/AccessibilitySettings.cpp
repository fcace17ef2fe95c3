#include "UI/Foundation/AccessibilitySettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <vector>

#include "Platform/DesktopAccessibility.h"

namespace ombrelith::ui {

namespace {

QPointer<AccessibilitySettings> installedSettings;

std::optional<bool> switchValue(const std::string& text) {
  std::string lower;
  for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "yes" || lower == "true" || lower == "1") return true;
  if (lower == "no" || lower == "false" || lower == "0") return false;
  return std::nullopt;
}

std::vector<std::string> applicationArguments() {
  std::vector<std::string> arguments;
  if (!QCoreApplication::instance()) return arguments;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
  return arguments;
}

// Many views read the contrast only while they paint (every card's plate
// among them) and follow no signal: a contrast change marks every widget for
// a repaint so that what is shown takes the new form at once. Contrast
// changes are rare, so repainting everything costs nothing that matters.
void repaintEveryWidget() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  for (QWidget* widget : QApplication::allWidgets()) widget->update();
}

}  // namespace

AccessibilitySettings& AccessibilitySettings::shared() {
  if (installedSettings) return *installedSettings;
  // Owned by the application, so its watch stops with it.
  static QPointer<AccessibilitySettings> own;
  if (!own) {
    own = new AccessibilitySettings();
    own->setParent(QCoreApplication::instance());
    own->setOverrides(overridesFrom(applicationArguments()));
  }
  return *own;
}

void AccessibilitySettings::install(AccessibilitySettings* settings) { installedSettings = settings; }

AccessibilitySettings::AccessibilitySettings(const std::string& busAddress, bool followsDesktop, QObject* parent)
    : QObject(parent) {
  if (!followsDesktop || !QCoreApplication::instance()) return;
  // The watch calls back on its own thread; the values change here, on the
  // interface thread, as a queued call.
  QPointer<AccessibilitySettings> self(this);
  watch_ = platform::DesktopAccessibilityWatch::start(
      [self](const platform::DesktopAccessibility& now) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, now] {
              if (self) self->desktopChanged(now.reduceMotion, now.increasedContrast);
            },
            Qt::QueuedConnection);
      },
      busAddress);
  if (watch_) {
    const auto now = watch_->current();
    desktopReduceMotion_ = now.reduceMotion;
    desktopIncreasedContrast_ = now.increasedContrast;
  }
}

AccessibilitySettings::~AccessibilitySettings() = default;

bool AccessibilitySettings::reduceMotion() const { return overrides_.reduceMotion.value_or(desktopReduceMotion_); }

Contrast AccessibilitySettings::contrast() const {
  if (overrides_.contrast) return *overrides_.contrast;
  return desktopIncreasedContrast_ ? Contrast::increased : Contrast::standard;
}

AccessibilitySettings::Overrides AccessibilitySettings::overridesFrom(std::span<const std::string> arguments) {
  Overrides overrides;
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const auto value = switchValue(arguments[i + 1]);
    if (!value) continue;
    if (arguments[i] == "-reduceMotion")
      overrides.reduceMotion = *value;
    else if (arguments[i] == "-increasedContrast")
      overrides.contrast = *value ? Contrast::increased : Contrast::standard;
  }
  return overrides;
}

void AccessibilitySettings::setOverrides(Overrides overrides) {
  const bool motion = reduceMotion();
  const Contrast before = contrast();
  overrides_ = overrides;
  if (before != contrast()) repaintEveryWidget();
  if (motion != reduceMotion() || before != contrast()) emit changed();
}

void AccessibilitySettings::desktopChanged(bool reduceMotion, bool increasedContrast) {
  const bool motion = this->reduceMotion();
  const Contrast before = contrast();
  desktopReduceMotion_ = reduceMotion;
  desktopIncreasedContrast_ = increasedContrast;
  if (before != contrast()) repaintEveryWidget();
  if (motion != this->reduceMotion() || before != contrast()) emit changed();
}

void followContrast(QObject* receiver, std::function<void(Contrast)> apply) {
  apply(AccessibilitySettings::shared().contrast());
  // The object shared now; one installed later is not followed.
  QObject::connect(&AccessibilitySettings::shared(), &AccessibilitySettings::changed, receiver,
                   [apply] { apply(AccessibilitySettings::shared().contrast()); });
}

}  // namespace ombrelith::ui
