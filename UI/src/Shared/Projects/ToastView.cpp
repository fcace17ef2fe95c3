/*
 * Lays a short message over the bottom of its parent and fades it in and out. text_ holds what
 * should be shown and opacity_ how far the fade has come: setText changes the first and starts
 * animate, whose steps move the second. The view hides itself when a fade ends with no text set. A
 * filter on the parent's events puts the toast back in place when the parent is resized.
 */
#include "UI/Shared/Projects/ToastView.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {
constexpr int toastRise = 12;  // how far it rises as it comes
}

ToastView::ToastView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toastView"));
  // Clicks go through to the page below, even while the toast covers it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);  // it may name projects: outside text
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignCenter);
  label_->setFont(Tokens::Typography::body());
  layout->addWidget(label_);
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(Tokens::Motion::standardMilliseconds);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // The opacity also sets the position: at 0.25 the toast sits 0.75 * 12 = 9 points below its
    // place, which it reaches at 1.
    opacity_ = value.toDouble();
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) effect->setOpacity(opacity_);
    // Asked on every step, so a change of the desktop's setting shows at once.
    if (!AccessibilitySettings::shared().reduceMotion()) place(static_cast<int>((1.0 - opacity_) * toastRise));
  });
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    // The effect is needed only during a fade; taking it off also deletes it.
    setGraphicsEffect(nullptr);
    if (!text_) hide();
  });
  hide();
  if (parent) parent->installEventFilter(this);
}

std::optional<std::string> ToastView::text() const { return text_; }

void ToastView::setText(const std::optional<std::string>& text) {
  // Setting the same text again neither fades nor announces it a second time.
  if (text == text_) return;
  const bool wasShown = text_.has_value();
  text_ = text;
  if (!text) {
    animate(false);
    return;
  }
  label_->setText(QString::fromStdString(*text));
  const auto scheme = desktopColorScheme();
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, Tokens::Colors::label(scheme));
  label_->setPalette(palette);
  // Placed before it is shown, so it does not appear for a moment where it last was.
  place();
  show();
  raise();
  // A new text replacing a visible one keeps the opacity. One that comes during a fade-out counts
  // as newly shown and fades in from 0.
  if (!wasShown) animate(true);
  // Qt 6.4 has no announcement event: an alert on the label is what screen
  // readers speak.
  QAccessibleEvent alert(label_, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  ++announcements_;
}

void ToastView::animate(bool showing) {
  fade_->stop();
  // Fading out starts from the opacity reached, so a toast cleared at 0.4 does not flash to full
  // first.
  const double from = showing ? 0.0 : opacity_;
  // Where nobody could see the fade, the end state is set at once.
  if (isVisible() && window() && window()->isVisible()) {
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(from);
    setGraphicsEffect(effect);
    fade_->setStartValue(from);
    fade_->setEndValue(showing ? 1.0 : 0.0);
    fade_->start();
  } else {
    opacity_ = showing ? 1.0 : 0.0;
    setGraphicsEffect(nullptr);
    if (!showing) hide();
  }
}

void ToastView::place(int rise) {
  auto* host = parentWidget();
  if (!host) return;
  // At least 1, for a parent narrower than its two margins.
  const int widest = std::max(1, host->width() - 2 * static_cast<int>(Tokens::Spacing::xl));
  label_->setMaximumWidth(widest - 2 * horizontalPadding);
  adjustSize();
  resize(std::min(width(), widest), height());
  move((host->width() - width()) / 2, host->height() - height() - bottomMargin + rise);
}

bool ToastView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && text_) place();
  return QWidget::eventFilter(watched, event);
}

void ToastView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto scheme = desktopColorScheme();
  // A raised capsule over the page: the card colour, outlined.
  painter.setPen(QPen(Tokens::Colors::separator(scheme), 1));
  painter.setBrush(Tokens::Colors::cardBackground(scheme));
  // Half a point inwards on each side keeps the outline, 1 wide, inside the widget's edge.
  painter.drawPath(Tokens::Shapes::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

}  // namespace ombrelith::ui
