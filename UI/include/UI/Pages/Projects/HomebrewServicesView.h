#pragma once

// The services tab: a header card with how many services run and which have
// not been busy for two weeks, then a spinner until the first answer, the
// empty state, or the table with each service's state, ports, memory,
// processor and the command that stops it (with a copy button). It refreshes
// at once when it comes on screen and every 30 seconds while it stays.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "UI/Pages/Projects/ProjectsListTab.h"

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::projects {
struct HomebrewService;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class HomebrewServicesModel;

class HomebrewServicesView final : public ProjectsListTab {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr std::chrono::seconds pollInterval{30};

  struct Inputs {
    std::shared_ptr<HomebrewServicesModel> model;
    std::function<std::shared_ptr<core::HistoryStore>()> history;
    Runner runner;
    Timer timer;
    std::function<core::Date()> now;
  };

  // The table's height for `rows` rows: 43 each plus 42.
  static int tableHeight(int rows) { return 43 * rows + 30 + 12; }
  // "Not running", "Running 19d 4h · busy 2 hours ago"…
  static std::string stateText(const projects::HomebrewService& service, const HomebrewServicesModel& model,
                               core::Date now);
  static std::string processorText(const projects::HomebrewService& service, core::Date now);
  static std::string summary(const HomebrewServicesModel& model);

  explicit HomebrewServicesView(Inputs inputs, QWidget* parent = nullptr);

  using ProjectsListTab::quietLabel;
  // Copies the service's stop command; its row shows a check for 2 seconds.
  void copyStopCommand(const projects::HomebrewService& service);

 private:
  Shown redraw(core::Date now);
  void fillRow(QTableWidget& table, int row, core::Date now);

  Inputs inputs_;
};

}  // namespace ombrelith::ui
