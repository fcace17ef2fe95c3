/*
 * Builds the panel shown while the keyboard is locked and keeps its countdown current. The
 * constructor lays out the labels and the button once, then a one-second timer drives tick, which
 * asks the injected clock for the time and rewrites the countdown label through countdownText. The
 * view does not end the lock itself: a press on the button calls the callback it was given, and an
 * end time that has passed just leaves the countdown at 0:00.
 */
#include "UI/Shell/KeyboardLockView.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Foundation/Texts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {

QLabel* keyboardLockLabel(const std::string& text, const QFont& font, const QColor& color) {
  auto* label = new QLabel(QString::fromStdString(text));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(font);
  // The colour goes into a copy of the label's own palette, so the other roles stay as they were.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

std::string KeyboardLockView::countdownText(core::Date endsAt, core::Date now) {
  double remaining = core::referenceSeconds(endsAt) - core::referenceSeconds(now);
  // An end already past, or a difference that is not a number, counts as zero. This has to come
  // before the cast to an integer, which is undefined for a NaN.
  if (!std::isfinite(remaining) || remaining < 0) remaining = 0;
  // A lock lasts minutes; the clamp only keeps a wild end date printable.
  const auto seconds = static_cast<long long>(std::ceil(std::min(remaining, 359'999.0)));
  const std::string minutes = std::to_string(seconds / 60);
  // Pads the seconds to two digits: 65.2 seconds left round up to 66, which gives 1 and 06, so
  // 1:06. Hours are not split off, so the cap of 359,999 reads 5999:59.
  const std::string rest = (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
  return uiText("Unlocks by itself in %@", minutes + ":" + rest);
}

// The clock must be callable: tick uses it without a check, for the first time before the
// constructor returns.
KeyboardLockView::KeyboardLockView(core::Date endsAt, std::function<void()> unlock, std::function<core::Date()> now,
                                   QWidget* parent)
    : QWidget(parent), endsAt_(endsAt), now_(std::move(now)) {
  const ColorScheme scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setFixedWidth(viewWidth);
  const QColor secondary = Tokens::Colors::secondaryLabel(scheme);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Tokens::Spacing::xxl, Tokens::Spacing::xxl, Tokens::Spacing::xxl, Tokens::Spacing::xxl);
  layout->setSpacing(static_cast<int>(Tokens::Spacing::l));
  layout->setAlignment(Qt::AlignHCenter);

  auto* symbol = new QLabel;
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setPixmap(Symbols::icon("keyboard").pixmap(56, 56));
  symbol->setAccessibleName(QString());
  layout->addWidget(symbol);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(static_cast<int>(Tokens::Spacing::s));
  auto* title = keyboardLockLabel(uiText("Keyboard locked for cleaning"), Tokens::Typography::figure(28),
                                  Tokens::Colors::label(scheme));
  auto* subtitle = keyboardLockLabel(uiText("Wipe away: keys do nothing until you unlock it."),
                                     Tokens::Typography::body(), secondary);
  // The panel takes its size from the view's size hint, which knows nothing
  // of wrapping: each wrapped text keeps the height of its lines at the
  // view's width (its width is set: a centred layout would give it only
  // its hint), so the title's second line never runs into the subtitle.
  const int textWidth = viewWidth - 2 * static_cast<int>(Tokens::Spacing::xxl);
  for (auto* text : {title, subtitle}) {
    text->setFixedWidth(textWidth);
    text->setMinimumHeight(text->heightForWidth(textWidth));
    titles->addWidget(text);
  }
  layout->addLayout(titles);

  QFont digits = Tokens::Typography::subheadline();
  countdown_ = keyboardLockLabel({}, digits, secondary);
  layout->addWidget(countdown_);

  unlock_ = new QPushButton(QString::fromStdString(uiText("Unlock")));
  unlock_->setMinimumWidth(120);
  unlock_->setDefault(true);
  unlock_->setFocusPolicy(Qt::NoFocus);
  // The callback moves into the connection and lives as long as it does. An empty one makes the
  // click do nothing.
  connect(unlock_, &QPushButton::clicked, this, [unlock = std::move(unlock)] {
    if (unlock) unlock();
  });
  layout->addWidget(unlock_, 0, Qt::AlignHCenter);

  layout->addWidget(
      keyboardLockLabel(uiText("Or press Ctrl+Alt+K again."), Tokens::Typography::subheadline(), secondary));

  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &KeyboardLockView::tick);
  timer_->start();
  // The timer first fires after a full second, so this call fills the empty label at once.
  tick();
}

QString KeyboardLockView::countdown() const { return countdown_->text(); }

void KeyboardLockView::tick() { countdown_->setText(QString::fromStdString(countdownText(endsAt_, now_()))); }

}  // namespace ombrelith::ui
