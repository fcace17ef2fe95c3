/*
 * Builds the small widgets that cards are made of and turns moments into local date and time text.
 * Labels go through cardLabel(), which leaves their colour to setCardLabelSecondary(), so the same
 * call can switch a label's emphasis later.
 */
#include "Foundation/CardParts.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace ombrelith::ui {

QFrame* cardDivider(Qt::Orientation orientation, ColorScheme scheme) {
  // Created without a parent: the caller has to put it in a layout or give it one.
  auto* divider = new QFrame;
  divider->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  auto lines = divider->palette();
  // A plain frame line is drawn in the WindowText colour.
  lines.setColor(QPalette::WindowText, Tokens::Colors::separator(scheme));
  divider->setPalette(lines);
  return divider;
}

QLabel* cardLabel(const std::string& text, const QFont& font, bool secondary, QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setCardLabelSecondary(*label, secondary);
  return label;
}

QLabel* cardWrappedLabel(const std::string& text, const QFont& font, bool secondary) {
  auto* label = cardLabel(text, font, secondary);
  label->setWordWrap(true);
  return label;
}

void setCardLabelSecondary(QLabel& label, bool secondary) {
  // Reads the scheme at the time of the call, so a label keeps its colour until this is called
  // again.
  const auto scheme = desktopColorScheme();
  auto palette = label.palette();
  palette.setColor(QPalette::WindowText,
                   secondary ? Tokens::Colors::secondaryLabel(scheme) : Tokens::Colors::label(scheme));
  label.setPalette(palette);
}

QFont cardDigitsFont(QFont font) {
  // This Qt sets no OpenType features; the interface fonts' digits are of
  // equal width already.
  return font;
}

std::string cardDateText(core::Date date) {
  const auto local = QDateTime::fromMSecsSinceEpoch(
      static_cast<qint64>(std::llround(std::clamp(core::ReferenceClock::toUnixSeconds(date), -1e12, 1e12) * 1000)));
  return QLocale().toString(local.date(), QLocale::ShortFormat).toStdString();
}

std::string cardTimeText(core::Date date) {
  const auto local = QDateTime::fromMSecsSinceEpoch(
      static_cast<qint64>(std::llround(std::clamp(core::ReferenceClock::toUnixSeconds(date), -1e12, 1e12) * 1000)));
  return QLocale().toString(local.time(), QLocale::ShortFormat).toStdString();
}

}  // namespace ombrelith::ui
