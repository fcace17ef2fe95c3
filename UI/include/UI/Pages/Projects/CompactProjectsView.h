#pragma once

// The tray window's projects tab: the number of dev servers, the summary and
// the first five projects with their runtime, first port and activity.
// While on screen it counts itself among the model's viewers.

#include <QWidget>

class QGridLayout;
class QLabel;

namespace ombrelith::ui {

class FigureText;
class ProjectsModel;

class CompactProjectsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::size_t listedProjects = 5;

  explicit CompactProjectsView(ProjectsModel& model, QWidget* parent = nullptr);
  ~CompactProjectsView() override;

  QLabel* summaryLabel() const { return summary_; }
  int listedRows() const { return listedRows_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void setCounted(bool counted);

  ProjectsModel& model_;
  FigureText* figure_;
  QLabel* summary_;
  QWidget* grid_;
  int listedRows_ = 0;
  bool counted_ = false;
};

}  // namespace ombrelith::ui
