#pragma once

// The comparison sheet: two days or two weeks side by side in a grid of nine
// figures with their change, the two dates as the column heads, the span
// choice, and the apps whose processor and memory figures moved most. It
// loads the model's sides when shown and again whenever the dates or the
// span change; Done and Escape close it.

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/DayComparison.h"
#include "UI/Shared/History/CompareModel.h"

class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;
class PageServices;

// What the Your Day sheets use of the app: the one comparison of two days,
// the services their loads run through (the runner, the history, the alert
// log and the crash reports), and the app history sheet a row opens.
struct YourDayServices {
  CompareModel& compare;
  PageServices& pages;
  AppHistoryModel& appHistory;
};

class CompareSheet : public QDialog {
  Q_OBJECT

 public:
  struct Row {
    std::string label;
    std::string first;
    std::string second;
    std::string change;
    friend bool operator==(const Row&, const Row&) = default;
  };

  static constexpr QSize minimum{600, 440}, ideal{720, 620}, maximum{760, 680};

  explicit CompareSheet(YourDayServices services, QWidget* parent = nullptr);

  static std::vector<Row> rows(const CompareModel::Side& first, const CompareModel::Side& second);
  static Row countRow(std::string label, std::int64_t first, std::int64_t second);
  // How the left figure differs from the right one, relative to the right:
  // "+50%"; "–" when either is missing, the right one is 0 or less, or the
  // difference is below one percent.
  static std::string changeText(std::optional<double> first, std::optional<double> second);

  void dismiss();
  void openAppHistory(const core::AppShift& shift);

  CompareModel& model() const { return model_; }
  QDateEdit& firstPicker() const { return *firstPicker_; }
  QDateEdit& secondPicker() const { return *secondPicker_; }
  QToolButton& spanButton(CompareModel::Span span) const;
  QPushButton& doneButton() const { return *done_; }
  // The texts of the grid's rows as shown; empty while loading.
  const std::vector<Row>& shownRows() const { return shown_; }
  bool showsProgress() const;

 private:
  void load();
  void refreshDates();
  void refreshSides();

  YourDayServices services_;
  CompareModel& model_;
  QDateEdit* firstPicker_;
  QDateEdit* secondPicker_;
  QToolButton* dayButton_;
  QToolButton* weekButton_;
  QPushButton* done_;
  QGridLayout* grid_;
  QWidget* gridCard_;
  QHBoxLayout* appCards_;
  QWidget* appCardsBox_;
  std::vector<Row> shown_;
  std::vector<QWidget*> gridCells_;
};

}  // namespace ombrelith::ui
