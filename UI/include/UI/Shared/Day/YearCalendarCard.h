#pragma once

// The year calendar card of the History page ("The year"): a segmented
// choice of the figure (CPU, GPU, memory, disk, network) with a caption for
// the hovered or selected day, the last 365 days as squares shaded by how
// high the day's average was against the year's busiest day, a legend, and
// below a divider the selected day told in detail: its hours as bars, its
// busiest apps, buttons for the previous, next and current day and, with the
// page's services, the day's timeline. Hovering names a day, a click or the
// arrow keys select one.

#include <QWidget>
#include <memory>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Day/YearCalendarModel.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace ombrelith::core {
class DailyHistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppHistoryModel;
class DayTimelineView;
class PageServices;
class YearCalendarGrid;
class YearSideBySideLayout;

class YearCalendarCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr double chartHeight = 120;
  static constexpr double appsWidth = 240;

  // `services`: the generation to follow, the runner, the navigation's day
  // and (with `appHistory`) the day's timeline; none runs loads at once and
  // leaves those out.
  YearCalendarCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices* services, AppHistoryModel* appHistory,
                   core::LocalCalendar calendar, QWidget* parent = nullptr);

  YearCalendarModel& model() const { return *model_; }
  // A replaced store: the calendar, the chosen day and its timeline stay.
  void setStore(std::shared_ptr<core::DailyHistoryStore> store);
  YearCalendarGrid& grid() const { return *grid_; }
  const std::vector<QAbstractButton*>& choices() const { return choices_; }
  QLabel& captionLabel() const { return *caption_; }
  QAbstractButton& previousButton() const { return *previous_; }
  QAbstractButton& todayButton() const { return *today_; }
  QAbstractButton& nextButton() const { return *next_; }
  DayTimelineView* timeline() const { return timeline_; }
  // Whether the caption stands under the figure picker, and the busiest
  // apps under the day's hours, at the present width.
  bool stacksHeader() const;
  bool stacksDetail() const;
  // The detail's texts in reading order (title, empty notes, apps), for tests.
  std::vector<std::string> detailTexts() const;

  Contrast contrast() const { return contrast_; }
  void setContrast(Contrast contrast);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void followModel();
  void rebuildDay();

  std::unique_ptr<YearCalendarModel> ownedModel_;
  YearCalendarModel* model_;
  PageServices* services_;
  Contrast contrast_ = Contrast::standard;
  std::vector<QAbstractButton*> choices_;
  QLabel* caption_;
  YearSideBySideLayout* header_;
  YearSideBySideLayout* detailRow_;
  YearCalendarGrid* grid_;
  QWidget* legend_;
  QWidget* detail_;
  QLabel* dayTitle_;
  QAbstractButton* previous_;
  QAbstractButton* today_;
  QAbstractButton* next_;
  QVBoxLayout* chartColumn_;
  QVBoxLayout* appsColumn_;
  DayTimelineView* timeline_ = nullptr;
  QWidget* timelineDivider_ = nullptr;
};

// The grid of days, drawn at once in a single paint; it takes keyboard focus.
class YearCalendarGrid : public QWidget {
  Q_OBJECT

 public:
  YearCalendarGrid(YearCalendarModel& model, const YearCalendarCard& card, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  YearCalendarModel& model_;
  const YearCalendarCard& card_;
};

}  // namespace ombrelith::ui
