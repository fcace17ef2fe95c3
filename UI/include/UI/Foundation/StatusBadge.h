#pragma once

// The dot that shows a metric's status (normal, elevated, critical), with an
// outline where the colour alone would not stand out, and optionally the
// status title beside it. The title is always its tooltip and spoken name.

#include <QWidget>

#include "UI/Foundation/StatusDotLabel.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class StatusBadge : public QWidget {
  Q_OBJECT

 public:
  explicit StatusBadge(MetricStatus status, bool showsTitle, QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme, Contrast contrast);
  static QString statusTitle(MetricStatus status);
  // What the badge draws: the dot, its ring and, when shown, the title.
  static StatusDotLook look(MetricStatus status, bool showsTitle, ColorScheme scheme, Contrast contrast);
  static QSizeF measure(MetricStatus status, bool showsTitle);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MetricStatus status_;
  bool showsTitle_;
  ColorScheme scheme_;
  Contrast contrast_ = Contrast::standard;
};

}  // namespace ombrelith::ui
