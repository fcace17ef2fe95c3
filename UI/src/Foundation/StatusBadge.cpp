/*
 * Shows a metric's status as a coloured dot with an optional title. The widget holds only the
 * status and the colour settings; it builds a look from them for each paint and leaves measuring
 * and drawing to StatusDotLabel.
 */
#include "UI/Foundation/StatusBadge.h"

#include <QPainter>
#include <cmath>

#include "Foundation/Texts.h"

namespace ombrelith::ui {

StatusBadge::StatusBadge(MetricStatus status, bool showsTitle, QWidget* parent)
    : QWidget(parent), status_(status), showsTitle_(showsTitle), scheme_(desktopColorScheme()) {
  // The title is set as tooltip and accessible name even when it is not drawn, so a bare dot can
  // still be identified.
  setToolTip(statusTitle(status));
  setAccessibleName(statusTitle(status));
}

QString StatusBadge::statusTitle(MetricStatus status) {
  switch (status) {
    case MetricStatus::normal:
      return QString::fromStdString(uiText("Normal"));
    case MetricStatus::elevated:
      return QString::fromStdString(uiText("Elevated"));
    case MetricStatus::critical:
      return QString::fromStdString(uiText("Critical"));
  }
  return {};
}

StatusDotLook StatusBadge::look(MetricStatus status, bool showsTitle, ColorScheme scheme, Contrast contrast) {
  StatusDotLook look;
  if (showsTitle) look.title = statusTitle(status);
  look.color = Tokens::Colors::status(status, scheme);
  look.outline = Tokens::Colors::statusOutline(status, scheme, contrast);
  return look;
}

QSizeF StatusBadge::measure(MetricStatus status, bool showsTitle) {
  // Scheme and contrast only affect colours, so fixed values give the right size for every
  // appearance.
  return StatusDotLabel::measure(look(status, showsTitle, ColorScheme::light, Contrast::standard),
                                 Tokens::Typography::subheadline());
}

void StatusBadge::setScheme(ColorScheme scheme, Contrast contrast) {
  scheme_ = scheme;
  contrast_ = contrast;
  update();
}

QSize StatusBadge::sizeHint() const {
  const QSizeF size = measure(status_, showsTitle_);
  // Rounded up, because cutting off the fraction could clip the title.
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void StatusBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  StatusDotLabel::paint(painter, rect(), look(status_, showsTitle_, scheme_, contrast_),
                        Tokens::Typography::subheadline(), scheme_);
}

}  // namespace ombrelith::ui
