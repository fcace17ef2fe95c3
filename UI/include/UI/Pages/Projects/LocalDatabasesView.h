#pragma once

// The databases tab: a header card with how many servers run, their memory
// and data size and which show no sign of use in two weeks; then a spinner
// until the first answer, the empty state, or the table of servers with
// where their data lives, ports, memory, size on disk and last use, and a
// note that nothing stored is ever read. It refreshes at once when it comes
// on screen and every 30 seconds while it stays.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Core/Developer/LocalDatabase.h"
#include "Core/Developer/LocalDatabaseRules.h"
#include "Core/Foundation/Date.h"
#include "UI/Pages/Projects/ProjectsListTab.h"

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class LocalDatabasesModel;

class LocalDatabasesView final : public ProjectsListTab {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr std::chrono::seconds pollInterval{30};

  struct Inputs {
    std::shared_ptr<LocalDatabasesModel> model;
    std::function<std::shared_ptr<core::HistoryStore>()> history;
    Runner runner;
    Timer timer;
    std::function<core::Date()> now;
    std::string home;  // the user's home folder, for "~/" paths
  };

  static int tableHeight(int rows) { return 43 * rows + 30 + 12; }
  static std::string summaryText(const LocalDatabasesModel& model);
  static std::string quietText(const LocalDatabasesModel& model, core::Date now);
  static std::string folderText(const core::LocalDatabase& database, const std::string& home);
  static std::string folderSourceHelp(const core::LocalDatabase& database);
  static std::string diskText(const core::LocalDatabase& database, const LocalDatabasesModel& model);
  static std::string activityText(const core::LocalDatabaseRules::Activity& activity, core::Date now);

  explicit LocalDatabasesView(Inputs inputs, QWidget* parent = nullptr);

 private:
  Shown redraw(core::Date now);
  void fillRow(QTableWidget& table, int row, core::Date now);

  Inputs inputs_;
};

}  // namespace ombrelith::ui
