#pragma once

// What the pages' cards share: blocking reads (history stores, drive and
// desk readers) run on a runner off the interface thread, their answer
// coming back as a queued call that is dropped when the receiving view is gone
// by then; labels of plain outside text; dates and times of day.

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Core/Records/AppIdentity.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

using CardRunner = std::function<void(std::function<void()>)>;

template <class Work, class Apply>
void loadOffInterfaceThread(const CardRunner& runner, QObject* receiver, Work work, Apply apply) {
  QPointer<QObject> guard(receiver);
  auto task = [guard, work = std::move(work), apply = std::move(apply)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, apply = std::move(apply), result = std::move(result)]() mutable {
          if (guard) apply(std::move(result));
        },
        Qt::QueuedConnection);
  };
  if (runner)
    runner(std::move(task));
  else
    task();
}

void setCardLabelSecondary(QLabel& label, bool secondary);

// A label showing `text` as plain text (app, drive and device names are
// outside text: never read as markup).
QLabel* cardLabel(const std::string& text, const QFont& font, bool secondary, QWidget* parent = nullptr);
// The same label wrapping at the card's width.
QLabel* cardWrappedLabel(const std::string& text, const QFont& font, bool secondary);
void setCardLabelSecondary(QLabel& label, bool secondary);
// Monospaced digits where the font offers them (tabular figures).
QFont cardDigitsFont(QFont font);
// A thin line between a card's parts, in the scheme's separator colour.
QFrame* cardDivider(Qt::Orientation orientation, ColorScheme scheme);

// A one-line label of plain text that cuts its text where it does not fit
// (at the end or in the middle) instead of widening its row; the whole text
// stays its tooltip.
class CardElidedLabel : public QLabel {
 public:
  CardElidedLabel(const std::string& text, const QFont& font, bool secondary, Qt::TextElideMode mode) : mode_(mode) {
    setTextFormat(Qt::PlainText);
    setText(QString::fromStdString(text));
    setFont(font);
    setToolTip(plainToolTip(text));
    setCardLabelSecondary(*this, secondary);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), static_cast<int>(alignment() | Qt::AlignVCenter),
                     fontMetrics().elidedText(text(), mode_, width()));
  }

 private:
  Qt::TextElideMode mode_;
};

// A moment in the local time zone: the abbreviated date alone, the short time
// alone.
std::string cardDateText(core::Date date);
std::string cardTimeText(core::Date date);

// A column filling `pane` that scrolls vertically, never sideways: the
// layout of its content, for the caller to fill.
inline QVBoxLayout* scrollingColumn(QWidget& pane) {
  auto* outer = new QVBoxLayout(&pane);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return column;
}

}  // namespace ombrelith::ui
