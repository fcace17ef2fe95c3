/*
 * Shows a short message as a capsule near the bottom of its parent. It starts hidden, and setting
 * the text only resizes and moves it, so showing it is up to the caller.
 */
#include "UI/Foundation/ToastView.h"

#include <algorithm>

namespace ombrelith::ui {

ToastView::ToastView(QWidget* parent) : QLabel(parent), scheme_(desktopColorScheme()) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setFont(Tokens::Typography::subheadline());
  // Clicks pass through to whatever lies underneath the message.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setScheme(scheme_);
  hide();
}

void ToastView::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  // The capsule is the label colour with the window colour for text, so it
  // stands out from the page in both schemes.
  setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: 8px 14px; }")
                    .arg(Tokens::Colors::label(scheme).name(QColor::HexArgb),
                         Tokens::Colors::windowBackground(scheme).name(QColor::HexArgb))
                    .arg(static_cast<int>(Tokens::Radius::xl)));
}

void ToastView::setToastText(const std::string& text) {
  setText(QString::fromStdString(text));
  place();
}

void ToastView::place() {
  auto* holder = parentWidget();
  if (!holder) return;
  const int margin = static_cast<int>(Tokens::Spacing::xl);
  // The width limit must be set before adjustSize, which wraps the text to it and gives the size
  // that move relies on.
  setMaximumWidth(std::max(1, holder->width() - 2 * margin));
  adjustSize();
  move(std::max(0, (holder->width() - width()) / 2), std::max(0, holder->height() - height() - margin));
  raise();
}

}  // namespace ombrelith::ui
