/*
 * Shows a running recording as a button with a red symbol and the elapsed time; a click stops the
 * recording and asks for its file to be shown. It keeps no recording state of its own: refresh
 * reads the model's start time, both when the model changes and at each tick of a one-second
 * timer. The model is held by reference and has to outlive the button.
 */
#include "UI/Shell/RecordingIndicator.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {

RecordingIndicator::RecordingIndicator(RecordingModel& model, QWidget* parent)
    : QToolButton(parent), model_(model), tick_(new QTimer(this)) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAutoRaise(true);
  setToolTip(QString::fromStdString(uiText("Stop recording and show the file")));
  setAccessibleName(QString::fromStdString(uiText("Stop Recording")));
  setFont(cardDigitsFont(font()));
  constexpr int side = 32;
  QPixmap symbol(side, side);
  symbol.fill(Qt::transparent);
  {
    QPainter painter(&symbol);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, "record.circle", QRectF(2, 2, side - 4, side - 4),
                   Tokens::Colors::system(SystemColor::red, desktopColorScheme()));
  }
  setIcon(QIcon(symbol));
  tick_->setInterval(1000);
  connect(tick_, &QTimer::timeout, this, &RecordingIndicator::refresh);
  connect(this, &QToolButton::clicked, this, [this] { model_.stop(true); });
  connect(&model_, &RecordingModel::changed, this, &RecordingIndicator::refresh);
  // Picks up a recording that was already running when the button was made.
  refresh();
}

std::string RecordingIndicator::elapsedText(core::Date startedAt, core::Date now) {
  // A clock set back during a recording would give a negative span: a start at 100 s and a now of
  // 90 s count as zero.
  return core::Formatters::duration(
      std::max(core::Duration::zero(), std::chrono::duration_cast<core::Duration>(now - startedAt)));
}

void RecordingIndicator::refresh() {
  const auto& started = model_.startedAt();
  // A top-level indicator is the caller's to show: hiding or showing it here
  // would open a window of its own.
  if (parentWidget()) setVisible(started.has_value());
  if (!started) {
    tick_->stop();
    return;
  }
  // Starting an active timer would begin its second anew. The model also signals a change at each
  // recorded snapshot, which could keep postponing the tick.
  if (!tick_->isActive()) tick_->start();
  setText(QString::fromStdString(elapsedText(*started, core::ReferenceClock::now())));
}

}  // namespace ombrelith::ui
