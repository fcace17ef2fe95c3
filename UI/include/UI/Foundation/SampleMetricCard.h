#pragma once

// A small metric card for previews: its header and one figure in the
// metric's colour, sized and spaced by the current appearance choices.

#include <QWidget>
#include <string>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class CardHeader;
class FigureText;

class SampleMetricCard : public QWidget {
  Q_OBJECT

 public:
  SampleMetricCard(MetricTab tab, QString title, std::string symbol, std::string figure, double value,
                   QWidget* parent = nullptr);

  // Follows the appearance choices (padding, figure font, colours).
  void refresh();
  void setScheme(ColorScheme scheme);
  double padding() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MetricTab tab_;
  CardHeader* header_;
  FigureText* figure_;
  ColorScheme scheme_;
};

}  // namespace ombrelith::ui
