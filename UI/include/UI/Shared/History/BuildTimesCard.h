#pragma once

// The build times per project: builds in the last four weeks and the tool,
// the last build's time and when it finished, and this week's median
// against the three weeks before, flagged when builds got clearly slower or
// faster. Shows the hub's shared builds model (loading it when shown and for
// a new history generation) or, for previews, a model of its own.

#include <QWidget>
#include <cstddef>

class QGridLayout;
class QLabel;

namespace ombrelith::ui {

class BuildsModel;
class PageServices;

class BuildTimesCard final : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::size_t shownProjects = 8;

  // With `own` the card shows that model and loads nothing.
  BuildTimesCard(PageServices& services, BuildsModel* own, QWidget* parent = nullptr);

  int shownRows() const { return rows_; }
  bool showsEmptyText() const;
  void load();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  PageServices& services_;
  BuildsModel& model_;
  bool loads_;
  int rows_ = 0;
  QLabel* empty_;
  QGridLayout* grid_;
};

}  // namespace ombrelith::ui
