#pragma once

// The day timeline card: "Your day" with the time in use and the actions
// "Add Note…" and "Compare…", then one row per event of the day with its
// time, a tinted symbol, its line and the apps tied to it. A note's row opens
// the note editor; an app opens its history. The History page shows it in
// the year calendar's place, on today or the day asked for.

#include <QWidget>
#include <functional>
#include <vector>

#include "Core/Analyses/DayEvent.h"
#include "Core/Records/AppIdentity.h"
#include "UI/Shared/Day/DayTimelineModel.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

class HistoryNoteEditor;

// One event of the timeline.
class DayEventRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr double timeWidth = 132, gap = 12, iconSide = 22, lineWidth = 1.5;

  // `timeColumn`: the time column's width, 132 points or the day's widest
  // time where the font needs more.
  DayEventRow(core::DayEvent event, std::vector<core::AppIdentity> apps, bool isLast, std::string text,
              std::string time, double timeColumn, std::function<void(const core::AppIdentity&)> showHistory,
              std::function<void()> editNote);

  const core::DayEvent& event() const { return event_; }
  bool isLast() const { return isLast_; }
  bool isNote() const;
  // The context menu's items: "Edit Note…" for a note, none otherwise.
  std::vector<QString> menuItems() const;
  // A click on the row (not on an app).
  void click();
  const std::vector<QWidget*>& chips() const { return chips_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  core::DayEvent event_;
  bool isLast_;
  double timeColumn_;
  std::function<void()> editNote_;
  std::vector<QWidget*> chips_;
};

class DayTimelineView : public QWidget {
  Q_OBJECT

 public:
  DayTimelineView(PageServices& services, LiveMetrics& metrics, AppHistoryModel& appHistory,
                  QWidget* parent = nullptr);

  DayTimelineModel& model() const { return *model_; }
  QLabel& inUseLabel() const { return *inUse_; }
  QPushButton* addNoteButton() const { return addNote_; }
  QPushButton& compareButton() const { return *compare_; }
  std::vector<DayEventRow*> rows() const;
  bool showsProgress() const;
  bool showsQuietDay() const;
  HistoryNoteEditor* editor() const { return editor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();
  void followDraft();
  void followRequestedDay();

  PageServices& services_;
  DayTimelineModel* model_;
  QLabel* inUse_;
  QPushButton* addNote_ = nullptr;
  QPushButton* compare_;
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  HistoryNoteEditor* editor_ = nullptr;
};

}  // namespace ombrelith::ui
