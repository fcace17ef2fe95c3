#pragma once

// The Folders tab: a switch between each project at a glance and the
// projects' build folders, over the glance model (which remembers the
// choice) and the project space model. The glance scans the first time it
// comes on screen and stops its scan when it leaves.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "Core/Developer/ProjectGlance.h"
#include "Core/Foundation/Date.h"

class QLabel;
class QPushButton;
class QTabBar;
class QTableWidget;
class QStackedWidget;

namespace ombrelith::ui {

class ProjectGlanceModel;
class ProjectSpaceModel;
class ProjectSpaceView;

class ProjectGlanceView final : public QWidget {
  Q_OBJECT

 public:
  static std::string summary(const std::vector<core::ProjectGlance>& projects);
  static std::string versionText(const core::ProjectGlance& glance);

  ProjectGlanceView(std::shared_ptr<ProjectGlanceModel> model, std::string home, QWidget* parent = nullptr);

  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  QLabel* summaryLabel() const { return summary_; }
  QPushButton* rescanButton() const { return rescan_; }
  QTableWidget* table() const { return table_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();

  std::shared_ptr<ProjectGlanceModel> model_;
  std::string home_;
  std::function<core::Date()> now_;
  QLabel* summary_;
  QLabel* sized_;
  QPushButton* rescan_;
  QWidget* looking_;
  QWidget* empty_;
  QTableWidget* table_;
};

class ProjectFoldersView final : public QWidget {
  Q_OBJECT

 public:
  // Without a space model the Build Folders half stays empty.
  ProjectFoldersView(std::shared_ptr<ProjectGlanceModel> glance, std::shared_ptr<ProjectSpaceModel> space,
                     std::string home, QWidget* parent = nullptr);
  ProjectGlanceView* glanceView() const { return glanceView_; }
  ProjectSpaceView* spaceView() const { return spaceView_; }
  QTabBar* picker() const { return picker_; }

 private:
  void follow();

  std::shared_ptr<ProjectGlanceModel> glance_;
  QTabBar* picker_;
  QStackedWidget* halves_;
  ProjectGlanceView* glanceView_;
  ProjectSpaceView* spaceView_ = nullptr;
};

}  // namespace ombrelith::ui
