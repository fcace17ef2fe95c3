#pragma once

// The next-computer report: whether its sheet is presented and over how many
// days of history it advises. The main window shows the sheet while the
// model is presented.

#include <QObject>

namespace ombrelith::ui {

class NextMacModel final : public QObject {
  Q_OBJECT

 public:
  bool isPresented() const { return isPresented_; }
  // Tells the observers only when the value changes.
  void setPresented(bool presented) {
    if (presented == isPresented_) return;
    isPresented_ = presented;
    emit presentedChanged();
  }

  int days = 30;

 signals:
  void presentedChanged();

 private:
  bool isPresented_ = false;
};

}  // namespace ombrelith::ui
