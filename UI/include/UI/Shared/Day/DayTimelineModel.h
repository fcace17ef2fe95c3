#pragma once

// One day told as a timeline: which day, the story on screen, and the
// notes being edited. The story loads once per (day, history generation,
// notes changed) key; a newer key drops the older load's answer. Another
// day clears the screen while it loads; a reload of the same day keeps the
// old story until the new one arrives. While the day is today, the story is
// read again every 300 seconds of the clock that counts sleep.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Analyses/DayEvent.h"
#include "Core/Analyses/HistoryNote.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "UI/Shared/History/DayStory.h"
#include "UI/Shared/History/HistoryNoteEditor.h"

namespace ombrelith::ui {

class AppHistoryModel;
class ContinuousRepeat;
class LiveMetrics;
class PageServices;

class DayTimelineModel : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds refreshInterval{300};
  static constexpr double inUseThreshold = 60;

  struct Key {
    core::Date day;
    std::int64_t generation = 0;
    std::int64_t notes = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  DayTimelineModel(PageServices& services, LiveMetrics& metrics, AppHistoryModel& appHistory,
                   QObject* parent = nullptr);

  core::Date day() const { return day_; }
  // Another day: a new load, with the screen cleared meanwhile.
  void setDay(core::Date day);
  Key key() const { return {day_, generation_, notesChanged_}; }
  const std::optional<LoadedDay>& result() const { return result_; }
  bool isLoading() const { return !result_; }
  // "5h 12m in use" from 60 seconds on; empty before, and while loading.
  std::string inUseText() const;

  // Shows a given story and loads nothing (previews).
  void present(LoadedDay day);

  // Starts the loads (the view does when first shown); stop ends them.
  void start();
  void stop();
  ContinuousRepeat& repeat() const { return *repeat_; }

  // Notes.
  bool canAddNote() const;
  const std::optional<NoteDraft>& noteDraft() const { return noteDraft_; }
  // Text typed into an editor whose save failed, for the next opening.
  const std::optional<std::string>& keptText() const { return keptText_; }
  void addNote();
  // Opens the editor for a note event; other events change nothing.
  void editNote(const core::DayEvent& event);
  void closeEditor();
  void saveNote(const core::HistoryNote& note);
  void removeNote(const core::HistoryNote& note);

  void compare();
  void showHistory(const core::AppIdentity& app);

  // The time column of an event: its start, a range within one day, or the
  // start and end joined by " – " across midnight.
  static std::string timeText(const core::DayEvent& event, const core::LocalCalendar& calendar);

  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  void pinCalendar(std::optional<core::LocalCalendar> calendar) { calendar_ = std::move(calendar); }
  core::LocalCalendar calendar() const;

 signals:
  void resultChanged();
  void draftChanged();

 private:
  void load();
  void writeNote(const core::HistoryNote& note, bool remove);

  PageServices& services_;
  LiveMetrics& metrics_;
  AppHistoryModel& appHistory_;
  std::function<core::Date()> now_;
  std::optional<core::LocalCalendar> calendar_;
  core::Date day_;
  std::int64_t generation_ = 0;
  std::int64_t notesChanged_ = 0;
  std::optional<core::Date> shownDay_;
  std::optional<LoadedDay> result_;
  std::optional<NoteDraft> noteDraft_;
  std::optional<std::string> keptText_;
  ContinuousRepeat* repeat_ = nullptr;
  bool started_ = false;
  bool presenting_ = false;
  std::uint64_t pass_ = 0;
};

}  // namespace ombrelith::ui
