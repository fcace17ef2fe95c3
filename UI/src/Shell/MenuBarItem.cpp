/*
 * Draws the tray icon and its tooltip from live readings and passes clicks on it to the rest of
 * the app. Stored preferences set the display mode and which metrics the live model has to supply;
 * signals from the model lead to a redraw only when what is on screen has changed. Each redraw
 * remembers the reading and strain it used, and later signals are compared with those.
 * Configuration must reach the live model before drawing, so that the icon shows what the model
 * publishes in response.
 */
#include "UI/Shell/MenuBarItem.h"

#include <QCursor>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <algorithm>
#include <utility>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

MenuBarItem::MenuBarItem(LiveMetrics& metrics, core::Preferences& preferences, QObject* parent)
    : QObject(parent),
      metrics_(metrics),
      preferences_(preferences),
      tray_(std::make_unique<QSystemTrayIcon>()),
      configuration_(MenuBarConfiguration::stored(preferences)),
      foreground_(Tokens::Colors::label(desktopColorScheme())) {
  connect(&metrics_, &LiveMetrics::menuBarChanged, this, &MenuBarItem::readingPublished);
  connect(&metrics_, &LiveMetrics::strainChanged, this, &MenuBarItem::strainChanged);
  // Other activations, such as a right click, are ignored. The pointer position goes along because
  // some desktops report an empty tray geometry.
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
      emit windowRequested(tray_->geometry(), QCursor::pos());
  });
  // Preference callbacks may come from a reload on any thread: the check
  // runs on this object's thread.
  subscription_ = preferences_.observe("", [this](const std::string&) {
    QMetaObject::invokeMethod(this, &MenuBarItem::reloadConfiguration, Qt::QueuedConnection);
  });
  tellLiveModel();
  redraw();
}

MenuBarItem::~MenuBarItem() = default;

void MenuBarItem::reloadConfiguration() {
  auto next = MenuBarConfiguration::stored(preferences_);
  if (next == configuration_) return;
  configuration_ = std::move(next);
  tellLiveModel();
  redraw();
}

void MenuBarItem::setHostShape(HostShape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  redraw();
}

void MenuBarItem::setForeground(const QColor& color) {
  if (color == foreground_) return;
  foreground_ = color;
  redraw();
}

// While telling_ is set both signal handlers return early, so the setters below cannot trigger a
// redraw with only half the choices applied. The old value is restored rather than cleared, which
// keeps an outer guard in place if calls nest.
void MenuBarItem::tellLiveModel() {
  // The live model may publish a reading at once: the caller draws after.
  const bool wasTelling = std::exchange(telling_, true);
  const auto shown = configuration_.shownMetrics();
  metrics_.setFigureChoices(configuration_.choices);
  metrics_.setMenuBarNeedsSensors(std::find(shown.begin(), shown.end(), MenuBarMetric::temperature) != shown.end());
  metrics_.setMenuBarTextMetrics(shown);
  telling_ = wasTelling;
}

void MenuBarItem::readingPublished() {
  // Icon mode reacts to strain alone; the other modes react to readings alone.
  if (telling_ || configuration_.mode == MenuBarMode::icon || metrics_.menuBar() == drawnReading_) return;
  redraw();
}

void MenuBarItem::strainChanged() {
  if (telling_ || configuration_.mode != MenuBarMode::icon || metrics_.strain() == drawnStrain_) return;
  redraw();
}

void MenuBarItem::redraw() {
  ++drawCount_;
  drawnReading_ = metrics_.menuBar();
  drawnStrain_ = metrics_.strain();
  const MenuBarReading& reading = *drawnReading_;
  if (configuration_.mode != MenuBarMode::icon && shape_ == HostShape::wide) {
    auto picture = MenuBarIcon::render(configuration_, reading, foreground_);
    image1x_ = std::move(picture.image1x);
    image2x_ = std::move(picture.image2x);
    isTemplate_ = picture.isTemplate;
  } else {
    image1x_ = MenuBarIcon::squareImage(configuration_, reading, drawnStrain_, foreground_, squareSide, 1);
    image2x_ = MenuBarIcon::squareImage(configuration_, reading, drawnStrain_, foreground_, squareSide, 2);
    // Outside icon mode the square image is a template only while the reading carries no strain.
    isTemplate_ = configuration_.mode == MenuBarMode::icon || !reading.strain;
  }
  // Starts from an empty icon, since addPixmap adds to what an icon already holds.
  icon_ = QIcon();
  if (!image1x_.isNull()) icon_.addPixmap(QPixmap::fromImage(image1x_));
  if (!image2x_.isNull()) icon_.addPixmap(QPixmap::fromImage(image2x_));
  spokenLabel_ = configuration_.mode == MenuBarMode::icon ? MenuBarIcon::spokenIconLabel(drawnStrain_)
                                                          : MenuBarIcon::spokenLabel(configuration_, reading);
  tray_->setIcon(icon_);
  // Trays read the tooltip aloud and show it on hover.
  tray_->setToolTip(QString::fromStdString(spokenLabel_));
}

}  // namespace ombrelith::ui
