#pragma once

// The "Why is my computer slow?" sheet, shown over the main window while the
// slowdown model is presented. It starts a look as it opens, lists the causes
// most important first with one action each, then the slowdowns of recent
// days. Closing it ends the presentation and any running look.

#include <QDialog>
#include <string>

#include "UI/Shared/Checkup/QuitRequests.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;
class AppNavigation;
class SheetConfirmation;
class SlowdownModel;
class UnusedAppsModel;

// What the sheet's actions use of the app: the quit requests (their
// confirmations show over the sheet), the navigation to a cause's page, and
// the unused-apps sheet and an app's history, which open once it has gone.
// The references must outlive the sheet.
struct SlowdownSheetServices {
  QuitRequestServices quit;
  AppNavigation& navigation;
  UnusedAppsModel& unusedApps;
  AppHistoryModel& appHistory;
};

class SlowdownSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 560;
  static constexpr int reopenDelayMs = 400;  // before another sheet takes its place

  // `startLook`: false only where the caller has just started one (or for a
  // fixed look in the gallery).
  SlowdownSheet(SlowdownSheetServices services, SlowdownModel& model, bool startLook = true, QWidget* parent = nullptr);

  QString title() const;
  QString subtitle() const;
  bool canCheckAgain() const;
  SheetConfirmation& confirmation() const { return *confirmation_; }

 private:
  void rebuild();

  SlowdownSheetServices services_;
  SlowdownModel& model_;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QPushButton* again_ = nullptr;
  SheetConfirmation* confirmation_ = nullptr;
};

// The symbol of a cause's kind.
std::string_view slowdownSymbol(int kind);

}  // namespace ombrelith::ui
