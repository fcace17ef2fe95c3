#pragma once

// The tray item: a QSystemTrayIcon whose picture is drawn from the live
// model's menu-bar reading. It follows the stored menu-bar preferences,
// hands the live model what its reading must hold, and redraws only when a
// new reading is published (or, in the icon look, when the strain changes)
// or the configuration changes. Clicking it asks the host for the window,
// with the tray's geometry (empty where the host gives none) and the cursor.

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <memory>
#include <optional>
#include <string>

#include "Core/Foundation/Preferences.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/MenuBar/MenuBarIcon.h"

class QSystemTrayIcon;

namespace ombrelith::ui {

class MenuBarItem : public QObject {
  Q_OBJECT

 public:
  // Most trays show a square slot; a few show a wide picture (a panel
  // applet, a host that keeps the aspect ratio), where the full row fits.
  enum class HostShape { square, wide };
  static constexpr double squareSide = 22;

  MenuBarItem(LiveMetrics& metrics, core::Preferences& preferences, QObject* parent = nullptr);
  ~MenuBarItem() override;

  const MenuBarConfiguration& configuration() const { return configuration_; }
  // Reads the preferences again; a change redraws.
  void reloadConfiguration();
  void setHostShape(HostShape shape);
  // The colour of the plain picture: the panel's foreground.
  void setForeground(const QColor& color);

  QSystemTrayIcon& tray() { return *tray_; }
  const QIcon& icon() const { return icon_; }
  // The 1x and 2x images of the last drawing.
  const QImage& image1x() const { return image1x_; }
  const QImage& image2x() const { return image2x_; }
  bool isTemplate() const { return isTemplate_; }
  const std::string& spokenLabel() const { return spokenLabel_; }
  // How many times the picture was drawn (a redraw the reading did not call
  // for would be wasted work in the background).
  int drawCount() const { return drawCount_; }

 signals:
  void windowRequested(QRect trayGeometry, QPoint cursor);

 private:
  void redraw();
  void readingPublished();
  void strainChanged();
  void tellLiveModel();

  LiveMetrics& metrics_;
  core::Preferences& preferences_;
  core::Preferences::Subscription subscription_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  MenuBarConfiguration configuration_;
  HostShape shape_ = HostShape::square;
  QColor foreground_;
  std::shared_ptr<const MenuBarReading> drawnReading_;
  std::optional<core::StrainReason> drawnStrain_;
  QIcon icon_;
  QImage image1x_, image2x_;
  bool isTemplate_ = true;
  std::string spokenLabel_;
  int drawCount_ = 0;
  bool telling_ = false;
};

}  // namespace ombrelith::ui
