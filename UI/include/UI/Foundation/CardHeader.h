#pragma once

// The title row at the top of a card: a symbol, the title and, when the card
// has a status, its badge at the far end. When the full row does not fit, the
// title truncates and the badge keeps only its dot (its title stays where the
// user asked not to rely on colour alone). Always 20 points high.

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class CardHeader : public QWidget {
  Q_OBJECT

 public:
  static constexpr double rowHeight = 20;
  static constexpr double spacing = 8;

  // What a given width shows.
  struct Arrangement {
    bool compact = false;
    QString shownTitle;  // elided in the compact row when it must be
    bool badgeShowsTitle = false;
    QRectF symbol, title, badge;  // badge empty without a status
  };

  CardHeader(QString title, std::string symbol, std::optional<MetricStatus> status, std::optional<QColor> tint,
             QWidget* parent = nullptr);

  void setDifferentiateWithoutColor(bool on);
  void setScheme(ColorScheme scheme, Contrast contrast);
  // A new palette recolours the symbol of a header already on screen.
  void setTint(std::optional<QColor> tint);
  const std::optional<QColor>& tint() const { return tint_; }

  Arrangement arrange(double width) const;
  // The width the full row needs.
  double fullWidth() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  std::string symbol_;
  std::optional<MetricStatus> status_;
  std::optional<QColor> tint_;
  bool differentiateWithoutColor_ = false;
  ColorScheme scheme_;
  Contrast contrast_ = Contrast::standard;
};

}  // namespace ombrelith::ui
