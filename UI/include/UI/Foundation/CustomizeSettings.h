#pragma once

// The settings pane of the appearance choices: two live sample cards, then
// the metric colours and figure typefaces as tiles, the figure weight as a
// slider, card spacing and figure size as segmented choices, and "Back to the
// Defaults" while anything differs from the defaults. Every choice is written
// at once, so every window follows while the user picks; there is no save
// and no cancel.

#include <QWidget>
#include <vector>

#include "UI/Foundation/Customization.h"
#include "UI/Foundation/Tokens.h"

class QAbstractButton;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QSlider;

namespace ombrelith::ui {

class ChoiceTile;
class SampleMetricCard;

class CustomizeSettings : public QWidget {
  Q_OBJECT

 public:
  explicit CustomizeSettings(Customization& style, QWidget* parent = nullptr);

  const std::vector<ChoiceTile*>& paletteTiles() const { return paletteTiles_; }
  const std::vector<ChoiceTile*>& typefaceTiles() const { return typefaceTiles_; }
  QSlider* weightSlider() const { return weight_; }
  const std::vector<QAbstractButton*>& densitySegments() const { return densitySegments_; }
  const std::vector<QAbstractButton*>& sizeSegments() const { return sizeSegments_; }
  QPushButton* resetButton() const { return reset_; }
  int previewGap() const;
  const std::vector<SampleMetricCard*>& sampleCards() const { return samples_; }

  void setScheme(ColorScheme scheme);

  // The six swatch colours a palette tile shows, cpu to battery.
  static std::vector<QColor> paletteSwatches(MetricPalette palette, ColorScheme scheme);

 private:
  void refresh();

  Customization& style_;
  ColorScheme scheme_;
  QHBoxLayout* preview_ = nullptr;
  std::vector<SampleMetricCard*> samples_;
  std::vector<ChoiceTile*> paletteTiles_;
  std::vector<ChoiceTile*> typefaceTiles_;
  QSlider* weight_ = nullptr;
  std::vector<QAbstractButton*> densitySegments_;
  std::vector<QAbstractButton*> sizeSegments_;
  QWidget* resetSection_ = nullptr;
  QLabel* footer_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace ombrelith::ui
