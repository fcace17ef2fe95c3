#pragma once

// The card "Data this month": how much of the monthly allowance is used,
// when it starts again, where the month is heading and which apps used the
// data; without an allowance it invites the user to set one. Its editor, a
// popover, sets, changes or removes the allowance.
//
// While shown, the card reloads the model's figures at once and every 300
// seconds, and again whenever the budget changes.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Rules/DataBudget.h"
#include "UI/Shared/Network/DataBudgetModel.h"
#include "UI/Shared/Network/NetworkTiming.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

namespace DataBudgetTexts {
// "%@ of %@": used of the allowance.
std::string usedText(const core::DataBudgetStatus& status);
// "Resets %@" with the period's end as month and day.
std::string resetsText(const core::DataBudgetStatus& status);
// "On pace for %@" once a day of the period has passed.
std::optional<std::string> paceText(const core::DataBudgetStatus& status);
// The projection lies strictly above the allowance.
bool paceIsOver(const core::DataBudgetStatus& status);
// The bar turns orange at the warning level (a percentage) and above.
bool isWarning(const core::DataBudgetStatus& status, double warningPercent);

struct ShareRow {
  std::optional<core::AppIdentity> app;  // none for "Everything else"
  std::string name;
  std::string bytes;
  std::string share;
  friend bool operator==(const ShareRow&, const ShareRow&) = default;
};
// One row per app, then "Everything else" when the rest is above a
// hundredth of what was used.
std::vector<ShareRow> shareRows(const std::vector<core::AppTotal>& apps, double used);
}  // namespace DataBudgetTexts

namespace DataBudgetEditing {
inline constexpr double bytesPerGigabyte = 1'000'000'000;
inline constexpr double fallbackGigabytes = 100;
inline constexpr double smallestGigabytes = 0.1;
// The allowance field's first text: the allowance in gigabytes with at most
// one fraction digit, or 100 without a budget.
std::string initialText(const std::optional<core::DataBudget>& budget);
// The allowance typed, in gigabytes: the locale's number form first, then a
// plain decimal with a point; none when neither reads as a finite number.
std::optional<double> parseGigabytes(const std::string& text);
// What Save keeps: unreadable text is 100 GB, anything below 0.1 GB is
// 0.1 GB, and the day is limited to 1...31.
core::DataBudget saved(const std::string& text, std::int64_t resetDay);
}  // namespace DataBudgetEditing

// The editor's form: the allowance field, the reset day and the buttons.
class DataBudgetEditor : public QWidget {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<core::DataBudget>)>;
  DataBudgetEditor(std::optional<core::DataBudget> budget, Done done, QWidget* parent = nullptr);

  QLineEdit& field() const { return *field_; }
  QComboBox& dayPicker() const { return *day_; }
  QPushButton* removeButton() const { return remove_; }
  QPushButton& saveButton() const { return *save_; }

 private:
  Done done_;
  QLineEdit* field_;
  QComboBox* day_;
  QPushButton* remove_ = nullptr;
  QPushButton* save_;
};

struct DataBudgetCardContext {
  // The hub's history store, read at every reload.
  std::function<std::shared_ptr<core::HistoryStore>()> history;
  // The data budget alert's threshold, in percent of the allowance.
  std::function<double()> warningPercent;
  std::function<core::Date()> now;
  NetworkTiming timing = NetworkTiming::live();
};

class DataBudgetCard : public QWidget {
  Q_OBJECT

 public:
  DataBudgetCard(DataBudgetModel& model, DataBudgetCardContext context, QWidget* parent = nullptr);
  ~DataBudgetCard() override;

  // The editor while its popover is open.
  DataBudgetEditor* editor() const;
  void openEditor();
  // What the card shows now, for tests.
  enum class State { invitation, loading, figures };
  State state() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();
  void restartLoading();
  void pass(std::uint64_t loop);
  void finishEditing(std::optional<core::DataBudget> budget);

  DataBudgetModel& model_;
  DataBudgetCardContext context_;
  QWidget* body_;
  QPushButton* button_;
  QWidget* popover_ = nullptr;
  DataBudgetEditor* editor_ = nullptr;
  std::uint64_t loop_ = 0;
  bool loading_ = false;
};

}  // namespace ombrelith::ui
