#pragma once

// Two small cards of the Battery tab: the banner naming the apps that keep
// the computer from sleeping right now (a click opens History at Sleep), and
// the accessories card with each Bluetooth accessory's charge.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Devices/SleepBlocker.h"
#include "Core/Records/SystemSample.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace ombrelith::core {
class SleepBlockerSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class LiveMetrics;

// Polls its source every 10 seconds while it is on screen; takes no room
// while nothing but the system's own processes keeps the computer awake.
class SleepBlockersBanner : public QWidget {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr int pollSeconds = 10;

  // The source is the one the banner polls until it goes: a source the page
  // swaps in later is not followed.
  SleepBlockersBanner(std::shared_ptr<core::SleepBlockerSource> source, Runner runner, std::function<void()> open,
                      QWidget* parent = nullptr);

  // "Keeping your computer awake: Firefox, Music, and Zoom"; every app once,
  // in the order first met.
  static std::string summary(const std::vector<core::SleepBlocker>& blockers);
  // One line per blocker: "Name: reason".
  static std::string toolTip(const std::vector<core::SleepBlocker>& blockers);
  // What the banner keeps of an answer: the blockers not of the system.
  static std::vector<core::SleepBlocker> shown(std::vector<core::SleepBlocker> blockers);

  const std::vector<core::SleepBlocker>& blockers() const { return blockers_; }
  QString text() const;
  void poll();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void apply(std::vector<core::SleepBlocker> blockers);

  std::shared_ptr<core::SleepBlockerSource> source_;
  Runner runner_;
  std::function<void()> open_;
  std::vector<core::SleepBlocker> blockers_;
  std::uint64_t pass_ = 0;
  QTimer* timer_;
  QLabel* label_;
};

// The accessories that report a battery, four at most with a count of the
// rest; low ones (20 % or less) in red.
class AccessoriesCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int shownLimit = 4;
  static constexpr double lowPercent = 20;

  explicit AccessoriesCard(std::vector<core::PeripheralBattery> accessories, bool showsBars,
                           QWidget* parent = nullptr);

  static bool isLow(const core::PeripheralBattery& accessory) { return accessory.percent <= lowPercent; }
  static std::string_view symbol(core::PeripheralBattery::Kind kind);
  // "2 more", and the hidden ones for its help text; empty with four or fewer.
  static std::string moreText(const std::vector<core::PeripheralBattery>& accessories);
  static std::string moreToolTip(const std::vector<core::PeripheralBattery>& accessories);
  // The level bar's filled width out of 26 points.
  static double barWidth(double percent);
  // A row to a screen reader: "<name>, <percent>".
  static std::string accessibleName(const core::PeripheralBattery& accessory);

  void setAccessories(std::vector<core::PeripheralBattery> accessories);
  void setShowsBars(bool showsBars);
  bool showsBars() const { return showsBars_; }
  const std::vector<core::PeripheralBattery>& accessories() const { return accessories_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  std::vector<core::PeripheralBattery> accessories_;
  bool showsBars_;
  QVBoxLayout* rows_;
};

}  // namespace ombrelith::ui
