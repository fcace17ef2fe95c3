#pragma once

// The Servers tab's table: one row per project in the model's order, with
// its runtime, ports, memory, time up and activity, a Stop… button, and a
// context menu with the project's addresses and folder. As high as its rows
// (43 points each plus 42), down to 120 points at the least.

#include <QTableWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/Project.h"
#include "Core/Foundation/Date.h"

class QMenu;

namespace ombrelith::ui {

// The look the Projects page's tables share: the scheme's base with rows
// alternating a shade apart, no grid, no wrapping, no scrolling of its own.
void styleProjectsTable(QTableWidget& table);

class ProjectsTable final : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int rowHeight = 43, chromeHeight = 42, shortestHeight = 120;
  enum Column { projectColumn, runtimeColumn, portsColumn, memoryColumn, upColumn, activityColumn, stopColumn };

  // The table's height range for a number of rows: the most it takes, and
  // the least it may shrink to.
  static std::pair<int, int> heights(int rows);

  // `tell` shows the sentence of a Show in Files that nothing could show.
  explicit ProjectsTable(std::function<void(const std::string& text)> tell, QWidget* parent = nullptr);

  // Shows the projects; `now` dates the Up column.
  void setProjects(const std::vector<core::Project>& projects, core::Date now);
  // Asked when a project's Stop… is chosen (button or menu).
  void setOnStop(std::function<void(const core::Project&)> stop) { onStop_ = std::move(stop); }

  // The context menu for a project (none for an unknown id); the caller owns it.
  QMenu* menuFor(const std::string& projectID);
  const std::vector<core::Project>& projects() const { return projects_; }

  QSize sizeHint() const override;

 private:
  std::vector<core::Project> projects_;
  std::function<void(const core::Project&)> onStop_;
  std::function<void(const std::string& text)> tell_;
};

}  // namespace ombrelith::ui
