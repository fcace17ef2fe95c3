#pragma once

// The Dev Tools tab: a heading card with how many tools run and how many
// their editor or terminal left behind, with Quit Left Behind…; then a
// spinner until the first reading, the empty state, or the table of tools
// with their project, starter, time up, memory and a Quit… button; below it
// the test runs of three projects. It loads its model at once when shown and
// every 10 seconds while it stays.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Projects/DevTools.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Pages/Projects/ProjectsListTab.h"

class QPushButton;

namespace ombrelith::ui {

class DevToolsModel;
class PageServices;

class DevToolsView final : public ProjectsListTab {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds pollInterval{10};
  static constexpr std::size_t listedTools = 6;

  struct Inputs {
    std::shared_ptr<DevToolsModel> model;
    ConfirmedAction& confirmedAction;
    // The services of the test runs shown below the tools.
    PageServices& pages;
    Timer timer;
    std::function<core::Date()> now;
  };

  static std::string summary(const DevToolsModel& model);
  // "2 left behind, 3.2 GB"; empty without any.
  static std::string leftBehindText(const std::vector<projects::DevTool>& leftBehind);
  static std::string kindTitle(projects::DevTool::Kind kind);
  // The confirmation of quitting these tools (completion left empty), or
  // none for no tools.
  static std::optional<ConfirmedAction::Request> quitRequest(const std::vector<projects::DevTool>& tools);
  static int tableHeight(int rows) { return 43 * rows + 42; }

  explicit DevToolsView(Inputs inputs, QWidget* parent = nullptr);

  QLabel* leftBehindLabel() const { return quietLabel(); }
  QPushButton* quitLeftBehindButton() const { return quitLeft_; }
  QWidget* testRuns() const { return tests_; }

  // Posts the confirmation to the flow; false when nothing was posted.
  bool confirmQuit(const std::vector<projects::DevTool>& tools);

 private:
  Shown redraw();
  void fillRow(QTableWidget& table, int row, core::Date now);

  Inputs inputs_;
  QPushButton* quitLeft_;
  QWidget* tests_ = nullptr;
};

}  // namespace ombrelith::ui
