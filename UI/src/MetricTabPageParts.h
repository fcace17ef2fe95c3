#pragma once

// Pieces the metric pages' cards share: blocking reads (history stores, drive
// and desk readers) run on a runner off the interface thread, their answer
// coming back as a queued call that is dropped when the receiving view is gone
// by then; labels of plain outside text; app rows that open an app's history.

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Core/Records/AppIdentity.h"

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

class AppServices;

// A label showing `text` as plain text (app, drive and device names are
// outside text: never read as markup).
QLabel* cardLabel(const std::string& text, const QFont& font, bool secondary, QWidget* parent = nullptr);
void setCardLabelSecondary(QLabel& label, bool secondary);
// Monospaced digits where the font offers them (tabular figures).
QFont cardDigitsFont(QFont font);

// A clickable row: the app's icon, its name and a byte figure; a click opens
// the app's history sheet.
QWidget* cardAppBytesRow(AppServices& services, const core::AppIdentity& app, double bytes, double iconSize);
void openCardAppHistory(AppServices& services, const core::AppIdentity& app);

// A moment in the local time zone: the abbreviated date alone, the short time
// alone.
std::string cardDateText(core::Date date);
std::string cardTimeText(core::Date date);

}  // namespace ombrelith::ui
