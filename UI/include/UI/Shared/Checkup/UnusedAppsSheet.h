#pragma once

// The sheet of apps open but unused for days: each with the memory it holds
// and a way to quit it, the memory they hold together, and Done. Quit
// confirmations show over the sheet.

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

class ConfirmedAction;
class SheetConfirmation;
class UnusedAppsModel;

class UnusedAppsSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 560;

  // `flow`: the confirmation flow whose requests addressed to sheets show
  // over this one (the model's quits).
  UnusedAppsSheet(ConfirmedAction& flow, UnusedAppsModel& model, QWidget* parent = nullptr);

  // The footer's total, empty while loading or with nothing listed.
  QString total() const;
  int rowCount() const { return rows_; }
  SheetConfirmation& confirmation() const { return *confirmation_; }

 private:
  void rebuild();

  UnusedAppsModel& model_;
  QVBoxLayout* content_ = nullptr;
  QLabel* total_ = nullptr;
  SheetConfirmation* confirmation_ = nullptr;
  int rows_ = 0;
};

}  // namespace ombrelith::ui
