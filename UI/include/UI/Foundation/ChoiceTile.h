#pragma once

// A selectable tile of the Customize pane: a sample drawn on a rounded plate,
// ringed in the accent colour while the tile is the current choice, with its
// title below. A click anywhere on the tile chooses it; the tile does not
// switch itself, the owner sets which one is on.

#include <QAbstractButton>
#include <functional>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class ChoiceTile : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr double minimumSampleHeight = 40;
  static constexpr double plateRadius = 8;
  static constexpr double ringWidth = 2;
  static constexpr double spacing = 4;

  using SamplePainter = std::function<void(QPainter&, const QRectF&)>;

  ChoiceTile(const QString& title, SamplePainter sample, QWidget* parent = nullptr);

  bool isOn() const { return isChecked(); }
  void setOn(bool on) { setChecked(on); }
  void setScheme(ColorScheme scheme);

  QSize sizeHint() const override;

 protected:
  void nextCheckState() override {}  // the owner decides which tile is on
  void paintEvent(QPaintEvent* event) override;

 private:
  SamplePainter sample_;
  ColorScheme scheme_;
};

}  // namespace ombrelith::ui
