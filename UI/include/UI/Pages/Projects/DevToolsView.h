#pragma once

// The Dev Tools tab: a heading card with how many tools run and how many
// their editor or terminal left behind, with Quit Left Behind…; then a
// spinner until the first reading, the empty state, or the table of tools
// with their project, starter, time up, memory and a Quit… button; below it
// the test runs of three projects. It loads its model at once when shown and
// every 10 seconds while it stays.

#include <QWidget>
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

class QLabel;
class QPushButton;
class QTableWidget;

namespace ombrelith::ui {

class DevToolsModel;
class PageServices;

class DevToolsView final : public QWidget {
  Q_OBJECT

 public:
  using Timer = std::function<void(core::Duration delay, std::function<void()> fire)>;
  static constexpr std::chrono::seconds pollInterval{10};
  static constexpr std::size_t listedTools = 6;

  struct Inputs {
    std::shared_ptr<DevToolsModel> model;
    ConfirmedAction* confirmedAction = nullptr;
    // With the page services the test runs show below the tools.
    PageServices* services = nullptr;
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

  QLabel* summaryLabel() const { return summary_; }
  QLabel* leftBehindLabel() const { return left_; }
  QPushButton* quitLeftBehindButton() const { return quitLeft_; }
  QTableWidget* table() const { return table_; }
  QWidget* emptyState() const { return empty_; }
  QWidget* spinner() const { return spinner_; }
  QWidget* testRuns() const { return tests_; }

  // Posts the confirmation to the flow; false when nothing was posted.
  bool confirmQuit(const std::vector<projects::DevTool>& tools);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void pass(std::uint64_t loop);

  Inputs inputs_;
  QLabel* summary_;
  QLabel* left_;
  QPushButton* quitLeft_;
  QWidget* spinner_;
  QWidget* empty_;
  QTableWidget* table_;
  QWidget* tests_ = nullptr;
  std::uint64_t loop_ = 0;
};

}  // namespace ombrelith::ui
