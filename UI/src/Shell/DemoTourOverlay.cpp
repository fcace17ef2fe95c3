/*
 * Draws the demo tour's caption as a capsule near the bottom of the window and owns the run that
 * supplies it. The overlay is a child of the content widget, covers it fully and follows its size
 * through an event filter. The run starts once, either in the constructor or when the content is
 * first shown. From then on a caption change starts a fade, and paintEvent draws the text last
 * kept in shown_.
 */
#include "UI/Shell/DemoTourOverlay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {

DemoTourOverlay::DemoTourOverlay(QWidget* content, AppNavigation& navigation, const core::Preferences& preferences,
                                 DemoTourRun::Hooks hooks)
    : QWidget(content),
      run_(std::make_unique<DemoTourRun>(navigation, preferences, std::move(hooks))),
      scheme_(desktopColorScheme()) {
  // Lets clicks reach the page underneath, since the overlay lies over the whole content.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  fade_ = new QGraphicsOpacityEffect(this);
  fade_->setOpacity(0);
  setGraphicsEffect(fade_);
  fadeAnimation_ = new QPropertyAnimation(fade_, "opacity", this);
  fadeAnimation_->setDuration(fadeMilliseconds);
  fadeAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
  // Connected before the run can start below, so that no caption change is missed.
  connect(run_.get(), &DemoTourRun::captionChanged, this, [this] { showCaption(); });
  content->installEventFilter(this);
  setGeometry(content->rect());
  raise();
  if (content->isVisible()) {
    started_ = true;
    run_->start();
  }
}

// Returns null when the launch options do not ask for a tour. Otherwise the content widget owns
// the overlay as its Qt parent, so the caller must not delete it separately.
DemoTourOverlay* DemoTourOverlay::install(QWidget* content, AppNavigation& navigation,
                                          const core::Preferences& preferences, const LaunchOverrides& overrides,
                                          DemoTourRun::Hooks hooks) {
  if (!overrides.demoTour()) return nullptr;
  return new DemoTourOverlay(content, navigation, preferences, std::move(hooks));
}

void DemoTourOverlay::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

bool DemoTourOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // started_ keeps the tour from starting again when the window is hidden and shown once more.
    if (event->type() == QEvent::Show && !started_) {
      started_ = true;
      run_->start();
    }
  }
  // Returning false lets the content widget handle its own events as usual.
  return false;
}

void DemoTourOverlay::showCaption() {
  // A new caption replaces the old with a fade; an empty one fades out.
  const QString caption = run_->caption();
  // Keeps the old text when the new caption is empty, because the capsule still needs something to
  // draw while it fades out.
  if (!caption.isEmpty()) shown_ = caption;
  fadeAnimation_->stop();
  // A fade out begins at the present opacity, so it does not jump if it interrupts a fade in. A
  // new caption starts from 0.
  fadeAnimation_->setStartValue(caption.isEmpty() ? fade_->opacity() : 0.0);
  fadeAnimation_->setEndValue(caption.isEmpty() ? 0.0 : 1.0);
  fadeAnimation_->start();
  update();
}

// Text is limited to the width less four paddings and the capsule adds two back, so one padding
// stays free on either side. With a width of 800 and a padding of 20, text gets at most 720 and
// the capsule 760.
QRectF DemoTourOverlay::capsuleRect() const {
  const QFontMetricsF metrics(Tokens::Typography::title3Semibold());
  const double textWidth = std::min(metrics.horizontalAdvance(shown_), std::max(0.0, width() - 4 * paddingX));
  const QSizeF size(textWidth + 2 * paddingX, metrics.height() + 2 * paddingY);
  return {(width() - size.width()) / 2, height() - bottomLift - size.height(), size.width(), size.height()};
}

void DemoTourOverlay::paintEvent(QPaintEvent*) {
  if (shown_.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = capsuleRect();
  // No glass material here: a translucent card-coloured capsule with a soft
  // edge stands in for it.
  QColor plate = Tokens::Colors::cardBackground(scheme_);
  plate.setAlphaF(0.92f);
  painter.setPen(QPen(Tokens::Colors::separator(scheme_), 1));
  painter.setBrush(plate);
  painter.drawPath(Tokens::Shapes::capsule(capsule));
  painter.setFont(Tokens::Typography::title3Semibold());
  painter.setPen(Tokens::Colors::label(scheme_));
  const QRectF text = capsule.adjusted(paddingX, paddingY, -paddingX, -paddingY);
  painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(painter.font()).elidedText(shown_, Qt::ElideRight, text.width()));
}

}  // namespace ombrelith::ui
