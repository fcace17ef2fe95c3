#pragma once

// The note editor: adds, edits or deletes one note on one day. It writes
// nothing itself: its presenter receives the finished note through `save`,
// or the note as it was opened through `remove`, and writes the note store.

#include <QDialog>
#include <functional>
#include <optional>

#include "Core/Analyses/HistoryNote.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/UUID.h"

class QLineEdit;
class QLocale;
class QString;
class QPushButton;
class QTimeEdit;

namespace ombrelith::ui {

struct NoteDraft {
  core::UUID id = core::UUID::random();   // new for every opening
  std::optional<core::HistoryNote> note;  // none: adding
  core::Date day;                         // any moment of the note's day

  // Where the time starts: the note's own time when editing; when adding,
  // now on today and noon (12:00 on the wall clock) on any other day.
  core::Date seedTime(core::Date now, const core::LocalCalendar& calendar) const;
  // The latest time the picker offers: 23:59 of the day.
  core::Date latest(const core::LocalCalendar& calendar) const;
};

class HistoryNoteEditor : public QDialog {
  Q_OBJECT

 public:
  static constexpr int width = 420;

  // The picker's format: the locale's short time, in hours and minutes
  // ("h:mm AP" in the US, "HH:mm" in Germany), without seconds.
  static QString timeFormat(const QLocale& locale);

  HistoryNoteEditor(NoteDraft draft, std::function<void(const core::HistoryNote&)> save,
                    std::function<void(const core::HistoryNote&)> remove,
                    core::LocalCalendar calendar = core::LocalCalendar::current(),
                    core::Date now = core::ReferenceClock::now(), QWidget* parent = nullptr);

  QLineEdit& textField() const { return *text_; }
  QTimeEdit& timePicker() const { return *time_; }
  QPushButton& saveButton() const { return *save_; }
  QPushButton* deleteButton() const { return delete_; }
  // The instant the picker's wall-clock time stands for on the draft's day.
  core::Date chosenTime() const;

  void saveNote();
  void deleteNote();

 private:
  void refreshSave();

  NoteDraft draft_;
  std::function<void(const core::HistoryNote&)> onSave_;
  std::function<void(const core::HistoryNote&)> onDelete_;
  core::LocalCalendar calendar_;
  QLineEdit* text_;
  QTimeEdit* time_;
  QPushButton* save_;
  QPushButton* delete_ = nullptr;
};

}  // namespace ombrelith::ui
