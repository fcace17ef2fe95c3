#pragma once

// The demonstration tour laid over the main window's content: it runs the
// tour once the content is first shown and draws the current caption in a
// capsule near the bottom, fading between captions. Exists only in runs
// that ask for the tour.

#include <QWidget>
#include <memory>

#include "UI/Foundation/Tokens.h"
#include "UI/Shell/DemoTour.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace ombrelith::ui {

class LaunchOverrides;

class DemoTourOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr double bottomLift = 24;
  static constexpr double paddingX = 24;
  static constexpr double paddingY = 12;
  static constexpr int fadeMilliseconds = 400;

  DemoTourOverlay(QWidget* content, AppNavigation& navigation, const core::Preferences& preferences,
                  DemoTourRun::Hooks hooks = {});

  // The overlay when the launch asked for the tour; none (and nothing done)
  // otherwise.
  static DemoTourOverlay* install(QWidget* content, AppNavigation& navigation, const core::Preferences& preferences,
                                  const LaunchOverrides& overrides, DemoTourRun::Hooks hooks = {});

  DemoTourRun& run() { return *run_; }
  // Where the capsule sits in the content.
  QRectF capsuleRect() const;
  void setScheme(ColorScheme scheme);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showCaption();

  std::unique_ptr<DemoTourRun> run_;
  QString shown_;
  bool started_ = false;
  ColorScheme scheme_;
  QGraphicsOpacityEffect* fade_ = nullptr;
  QPropertyAnimation* fadeAnimation_ = nullptr;
};

}  // namespace ombrelith::ui
