#pragma once

// The banner at the top of the History page while the history file needs
// the user's attention: one row per message of its model, hidden when there
// is none. The damaged copy's path is outside text, shown as plain text and
// selectable so it can be copied.

#include <QWidget>

namespace ombrelith::ui {

class HistoryHealthModel;

class HistoryHealthBanner : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryHealthBanner(HistoryHealthModel& model, QWidget* parent = nullptr);

  // The texts shown, title and detail of each row in order (for checks).
  QStringList shownTexts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  HistoryHealthModel& model_;
  QWidget* rows_ = nullptr;  // made anew at each change
};

}  // namespace ombrelith::ui
