#pragma once

// The Startup page: the header that sums up what starts with the computer,
// the card of what the last start cost (once a report is at hand), the
// table of items by owner (or the empty or failed state in its place), the
// details column of the selected item, the toast of the last switch and the
// confirmation before an entry is switched off. Each time the page comes on
// screen it reads the items again; once they are read it asks, while it
// holds none, for the last start's report.

#include <QWidget>
#include <functional>
#include <optional>

#include "Core/Foundation/Date.h"
#include "UI/Foundation/Required.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shared/Startup/StartupReport.h"

class QHBoxLayout;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;
class StartupCostCard;
class StartupDetail;
class StartupHeader;
class StartupTable;
class StartupUnavailableView;
class ToastView;

// What the page uses of the app.
struct StartupPageServices {
  StartupModel& model;
  // Where an app of the cost card opens.
  AppHistoryModel& appHistory;
  // Read when the report is asked for, so a newly chosen store counts.
  Required<std::function<StartupReport::Inputs()>> reportInputs;
  // Where the report is measured.
  Required<StartupModel::Runner> runner;
  Required<std::function<core::Date()>> now;
};

class StartupView : public QWidget {
  Q_OBJECT

 public:
  explicit StartupView(StartupPageServices services, QWidget* parent = nullptr);

  // What coming on screen does: read the items, then the report.
  void appear();

  // Narrower than this, the details take the table's place while they show
  // (Hide Details brings the table back) rather than squeezing it beside
  // them.
  static constexpr int leastTableWidth = 420;
  static constexpr int leastDetailHeight = 260;  // in the table's place
  static int besideWidth();
  bool showsDetailsBeside() const { return !narrow_; }

  bool showsDetails() const { return showsDetails_; }
  void setShowsDetails(bool shown);

  // For tests and renders: the parts as they stand.
  StartupHeader& header() const { return *header_; }
  StartupTable& table() const { return *table_; }
  StartupDetail& detail() const { return *detail_; }
  QPushButton& detailsButton() const { return *detailsButton_; }
  StartupCostCard* costCard() const { return costCard_; }
  StartupUnavailableView* unavailable() const { return unavailable_; }
  QMessageBox* confirmation() const { return confirmation_; }
  ToastView& toastView() const { return *toast_; }
  const std::optional<StartupReport>& report() const { return report_; }
  // Shows a report as the page would after reading it.
  void setReport(std::optional<StartupReport> report);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshContent();
  void refreshToast();
  void refreshConfirmation();
  void askForReport();
  void openAppHistory(const core::AppIdentity& app);
  void arrange();

  StartupPageServices services_;
  StartupModel& model_;
  bool showsDetails_ = false;
  bool narrow_ = false;
  bool awaitingReport_ = false;
  bool askingReport_ = false;
  std::optional<StartupReport> report_;

  StartupHeader* header_;
  QPushButton* detailsButton_;
  QHBoxLayout* row_;
  QVBoxLayout* column_;
  StartupCostCard* costCard_ = nullptr;
  StartupTable* table_;
  StartupUnavailableView* unavailable_ = nullptr;
  StartupDetail* detail_;
  ToastView* toast_;
  QMessageBox* confirmation_ = nullptr;
};

}  // namespace ombrelith::ui
