/*
 * Loads the story of one day off the interface thread and holds it, together with the draft of a
 * note being edited, for a view that listens to resultChanged and draftChanged. A new day, a new
 * history generation, the repeat and a finished note write all lead to load() while the model is
 * started. An answer counts only if its pass number is still the newest, so stop() and later loads
 * void the ones under way.
 */
#include "UI/Shared/Day/DayTimelineModel.h"

#include "Core/Analyses/HistoryNote.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Log.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/ContinuousRepeat.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

DayTimelineModel::DayTimelineModel(PageServices& services, LiveMetrics& metrics, AppHistoryModel& appHistory,
                                   QObject* parent)
    : QObject(parent),
      services_(services),
      metrics_(metrics),
      appHistory_(appHistory),
      now_([] { return core::ReferenceClock::now(); }) {
  day_ = now_();
  generation_ = services_.historyGeneration();
  repeat_ = new ContinuousRepeat(refreshInterval, [this] { load(); }, this);
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (generation_ == services_.historyGeneration()) return;
    generation_ = services_.historyGeneration();
    // While stopped, keeping the number is enough: start() reads the history anyway.
    if (started_) load();
  });
}

core::LocalCalendar DayTimelineModel::calendar() const {
  return calendar_ ? *calendar_ : core::LocalCalendar::current();
}

void DayTimelineModel::setDay(core::Date day) {
  if (day == day_) return;
  day_ = day;
  if (started_) load();
}

std::string DayTimelineModel::inUseText() const {
  // The negated comparison also turns away NaN, which a plain "less than" would let through.
  if (!result_ || !(result_->story.activeSeconds >= inUseThreshold)) return {};
  return uiText("%@ in use", core::Formatters::hoursAndMinutes(result_->story.activeSeconds, 2));
}

void DayTimelineModel::present(LoadedDay day) {
  // Stopping first voids a load under way, which could otherwise replace the day handed in. After
  // that presenting_ keeps start() from loading.
  stop();
  presenting_ = true;
  shownDay_ = day_;
  result_ = std::move(day);
  emit resultChanged();
}

void DayTimelineModel::start() {
  if (started_ || presenting_) return;
  started_ = true;
  load();
}

void DayTimelineModel::stop() {
  started_ = false;
  ++pass_;
  repeat_->stop();
}

void DayTimelineModel::load() {
  // A result of another day is cleared before the read, so the old day never stands under the new
  // date. A reload of the same day keeps its result until the answer comes.
  if (shownDay_ != day_) {
    shownDay_ = day_;
    if (result_) {
      result_.reset();
      emit resultChanged();
    }
  }
  const auto pass = ++pass_;
  const auto now = now_();
  const auto cal = calendar();
  const auto day = day_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [sources = DayStorySources::from(services_, metrics_), day, now, cal] {
        return DayStoryLoader::load(day, now, sources, cal);
      },
      [this, pass, day, cal](LoadedDay loaded) {
        // A load of a key a newer one replaced stores nothing.
        if (pass != pass_ || !started_) return;
        result_ = std::move(loaded);
        emit resultChanged();
        // Only today is followed: a run that began yesterday ends here.
        if (cal.startOfDay(day) == cal.startOfDay(now_())) {
          // Repeated loads end here too, so a repeat already running is left alone.
          if (!repeat_->isRunning()) repeat_->start();
        } else {
          repeat_->stop();
        }
      });
}

bool DayTimelineModel::canAddNote() const {
  // A null history also gives false.
  return dynamic_cast<core::NoteStore*>(services_.history().get()) != nullptr;
}

void DayTimelineModel::addNote() {
  noteDraft_ = NoteDraft{core::UUID::random(), std::nullopt, day_};
  // Text kept from a failed save belongs to the earlier draft and must not fill this one.
  keptText_.reset();
  emit draftChanged();
}

void DayTimelineModel::editNote(const core::DayEvent& event) {
  const auto* note = std::get_if<core::DayEvent::Note>(&event.kind);
  if (!note) return;
  noteDraft_ = NoteDraft{core::UUID::random(), core::HistoryNote{note->id, event.start, core::HistoryNote::tidy(note->text)},
                         day_};
  keptText_.reset();
  emit draftChanged();
}

void DayTimelineModel::closeEditor() {
  if (!noteDraft_) return;
  noteDraft_.reset();
  emit draftChanged();
}

void DayTimelineModel::saveNote(const core::HistoryNote& note) { writeNote(note, false); }

void DayTimelineModel::removeNote(const core::HistoryNote& note) { writeNote(note, true); }

void DayTimelineModel::writeNote(const core::HistoryNote& note, bool remove) {
  // Copied now, as closeEditor() may have cleared noteDraft_ by the time the write answers.
  const auto draft = noteDraft_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = std::dynamic_pointer_cast<core::NoteStore>(services_.history()), note, remove] {
        if (!store) return false;
        return static_cast<bool>(remove ? store->remove(note.id) : store->save(note));
      },
      [this, draft, note, remove](bool written) {
        if (!written) {
          // The editor has closed: say so, and keep what was typed for the
          // next try instead of losing it.
          core::logger("app", "history")->warn("A note could not be written to the history");
          services_.showToast(uiText("Couldn't save the note."));
          if (draft) {
            noteDraft_ = NoteDraft{core::UUID::random(), draft->note, draft->day};
            // A failed removal has no typed text to bring back.
            keptText_ = remove ? std::nullopt : std::optional<std::string>(note.text);
            emit draftChanged();
          }
        }
        // In every case the day reads again and shows what the store holds.
        ++notesChanged_;
        if (started_) load();
      });
}

void DayTimelineModel::compare() { services_.compare().open(day_); }

void DayTimelineModel::showHistory(const core::AppIdentity& app) {
  appHistory_.show(app);
}

std::string DayTimelineModel::timeText(const core::DayEvent& event, const core::LocalCalendar& calendar) {
  const auto start = HistoryDates::shortTime(event.start, calendar);
  if (!event.end) return start;
  // An end before the start cannot be a range: the start alone.
  if (*event.end < event.start) return start;
  // An end at midnight belongs to the next day, so 23:00 to 00:00 takes the joined form below, as
  // does 23:30 to 00:15.
  if (calendar.startOfDay(*event.end) == calendar.startOfDay(event.start))
    return HistoryDates::interval(event.start, *event.end, calendar, u"jm");
  return start + " \u2013 " + HistoryDates::shortTime(*event.end, calendar);
}

}  // namespace ombrelith::ui
