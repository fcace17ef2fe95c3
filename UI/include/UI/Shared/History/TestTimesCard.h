#pragma once

// "Test runs": per project and test command, the last run with its outcome,
// the finished runs and whether the tests now take longer or shorter than
// they used to. Shown by the History page's build section and the developer
// tools tab, over the hub's shared builds model.

#include <QWidget>
#include <cstddef>
#include <string>

#include "Core/Developer/BuildRun.h"
#include "Core/Developer/ProjectBuilds.h"
#include "Core/Foundation/Date.h"

class QGridLayout;
class QLabel;

namespace ombrelith::ui {

class BuildsModel;
class PageServices;

// The build times' texts the test runs share.
namespace BuildTimesTexts {
// Whole seconds in at most two units, narrow ("1m 5s", "2h 3m").
std::string durationText(double seconds);
// "Usually 1m 5s", "Slower: 2m this week, was 1m 10s", "Faster: …"; empty
// without a recent median.
std::string usualText(const core::ProjectBuilds& builds);
}  // namespace BuildTimesTexts

enum class TestTimesTone { secondary, strain, good };

namespace TestTimesTexts {
// "failed, 2 hours ago", "cancelled, …", "only some tests, …", "last, …".
std::string lastRunText(const core::BuildRun& run, core::Date now);
TestTimesTone lastRunTone(const core::BuildRun& run);
TestTimesTone usualTone(const core::ProjectBuilds& builds);
// The project, or "Other test runs" when it has none.
std::string projectTitle(const core::ProjectBuilds& builds);
}  // namespace TestTimesTexts

class TestTimesCard : public QWidget {
  Q_OBJECT

 public:
  // With `own` the card shows that model and loads nothing; without, it
  // shows and loads the hub's `shared` one.
  TestTimesCard(PageServices& services, BuildsModel* own, BuildsModel& shared, std::size_t limit,
                QWidget* parent = nullptr);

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
  std::size_t limit_;
  int rows_ = 0;
  QLabel* empty_;
  QGridLayout* grid_;
};

}  // namespace ombrelith::ui
