#pragma once

// The Build Folders half of the Projects page's Folders tab: how much space
// the folders each project's tools rebuild take, project by project, the
// container engine's disk use above them, and moves of single folders, or of
// every folder of the projects nobody worked on for two months, to the
// Trash. The view keeps no state of its own: it reads the model, calls the
// model, and asks the model's trash step to confirm. It scans when it comes
// on screen while the model has never scanned.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/ProjectSpace.h"
#include "UI/Pages/Projects/ProjectSpaceModel.h"

class QLabel;
class QMessageBox;
class QPushButton;
class QTabBar;
class QVBoxLayout;

namespace ombrelith::ui {

class DockerDiskCard;
class ToastView;

class ProjectSpaceView final : public QWidget {
  Q_OBJECT

 public:
  static std::string summary(const std::vector<storage::ProjectSpace>& spaces);
  // None when the untouched projects hold no bytes.
  static std::optional<std::string> untouchedSummary(const std::vector<storage::ProjectSpace>& spaces, core::Date now);
  static std::string progressText(const ProjectSpaceModel::Phase& phase);
  static std::string_view symbolName(storage::ProjectArtifact::Kind kind);
  // Below the project's root when it lies there, else the whole path with
  // the home folder as "~".
  static std::string location(const storage::ProjectArtifact& artifact, const storage::ProjectSpace& space,
                              const std::string& home);

  ProjectSpaceView(std::shared_ptr<ProjectSpaceModel> model, std::string home, QWidget* parent = nullptr);

  void setClock(std::function<core::Date()> now);
  const std::shared_ptr<ProjectSpaceModel>& model() const { return model_; }
  QLabel* summaryLabel() const { return summary_; }
  QPushButton* rescanButton() const { return rescan_; }
  QPushButton* trashUntouchedButton() const { return trashUntouched_; }
  QTabBar* filter() const { return filter_; }
  DockerDiskCard* dockerCard() const { return docker_; }
  // What the content area shows now.
  enum class Content { progress, list, empty };
  Content content() const { return content_; }
  QWidget* list() const { return list_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void rebuildList(const std::vector<storage::ProjectSpace>& shown, core::Date now);
  QWidget* artifactRow(const storage::ProjectArtifact& artifact, const storage::ProjectSpace& space, bool shaded);
  void showTrashBox();

  std::shared_ptr<ProjectSpaceModel> model_;
  std::string home_;
  std::function<core::Date()> now_;
  Content content_ = Content::empty;
  QLabel* summary_;
  QTabBar* filter_;
  QPushButton* rescan_;
  QLabel* untouched_;
  QPushButton* trashUntouched_;
  QLabel* sized_;
  QVBoxLayout* dockerSlot_;
  DockerDiskCard* docker_ = nullptr;
  QWidget* progress_;
  QLabel* progressText_;
  QWidget* empty_;           // no projects at all
  QWidget* emptyUntouched_;  // none untouched under the filter
  QWidget* listArea_;
  QWidget* list_;
  QVBoxLayout* listColumn_;
  ToastView* toast_;
  QMessageBox* trashBox_ = nullptr;
};

}  // namespace ombrelith::ui
