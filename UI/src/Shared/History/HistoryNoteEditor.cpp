/*
 * A dialog that adds a note to a day, or edits or deletes an existing one. The draft decides
 * which: with a note in it, the form opens on that note's text and time and gains a delete button.
 * The day comes from the draft and the form changes just the text and the time of day. The dialog
 * stores nothing itself: it hands the note to one of two callbacks and then accepts, while Cancel
 * closes it without calling either.
 */
#include "UI/Shared/History/HistoryNoteEditor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

core::Date NoteDraft::seedTime(core::Date now, const core::LocalCalendar& calendar) const {
  if (note) return note->at;
  // Both dates are cut to their midnight, so 09:00 and 18:00 of one day count as the same day.
  if (calendar.startOfDay(day) == calendar.startOfDay(now)) return now;
  // Noon by the wall clock: a fixed 12 hours after midnight is 11:00 or
  // 13:00 on a day the clocks change.
  const auto parts = calendar.parts(day);
  return calendar.date(parts.year, parts.month, parts.day, 12, 0);
}

core::Date NoteDraft::latest(const core::LocalCalendar& calendar) const {
  const auto parts = calendar.parts(day);
  return calendar.date(parts.year, parts.month, parts.day, 23, 59);
}

HistoryNoteEditor::HistoryNoteEditor(NoteDraft draft, std::function<void(const core::HistoryNote&)> save,
                                     std::function<void(const core::HistoryNote&)> remove, core::LocalCalendar calendar,
                                     core::Date now, QWidget* parent)
    : QDialog(parent),
      draft_(std::move(draft)),
      onSave_(std::move(save)),
      onDelete_(std::move(remove)),
      calendar_(std::move(calendar)) {
  setFixedWidth(width);
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  const bool editing = draft_.note.has_value();
  column->addWidget(
      cardLabel(editing ? uiText("Edit Note") : uiText("Add a Note"), Tokens::Typography::figure(28), false));
  auto* form = new QFormLayout;
  text_ = new QLineEdit;
  text_->setPlaceholderText(QString::fromStdString(uiText("Installed the new driver")));
  text_->setText(QString::fromStdString(editing ? draft_.note->text : std::string()));
  form->addRow(QString::fromStdString(uiText("Note")), text_);
  time_ = new QTimeEdit;
  time_->setDisplayFormat(timeFormat(time_->locale()));
  // The picker holds the wall-clock time of the draft's day, 00:00 to 23:59.
  time_->setMinimumTime(QTime(0, 0));
  time_->setMaximumTime(QTime(23, 59));
  // Only the hour and the minute go into the picker, and chosenTime() reads only those back, so
  // the seconds of a stored time do not survive a save.
  const auto seeded = calendar_.parts(draft_.seedTime(now, calendar_));
  time_->setTime(QTime(seeded.hour, seeded.minute));
  form->addRow(QString::fromStdString(uiText("Time")), time_);
  column->addLayout(form);
  auto* explanation =
      cardLabel(uiText("Notes show on Your day and on History's charts. They stay on this computer until you delete "
                       "them."),
                Tokens::Typography::subheadline(), true);
  explanation->setWordWrap(true);
  column->addWidget(explanation);
  auto* buttons = new QHBoxLayout;
  if (editing) {
    delete_ = new QPushButton(QString::fromStdString(uiText("Delete Note")));
    connect(delete_, &QPushButton::clicked, this, &HistoryNoteEditor::deleteNote);
    buttons->addWidget(delete_);
  }
  buttons->addStretch();
  auto* cancel = new QPushButton(QString::fromStdString(uiText("Cancel")));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  save_ = new QPushButton(QString::fromStdString(uiText("Save")));
  save_->setDefault(true);
  connect(save_, &QPushButton::clicked, this, &HistoryNoteEditor::saveNote);
  buttons->addWidget(save_);
  column->addLayout(buttons);
  // Connected after the text was filled in, so the first state of Save comes from the direct call
  // that follows.
  connect(text_, &QLineEdit::textChanged, this, &HistoryNoteEditor::refreshSave);
  refreshSave();
}

// Cuts seconds and zone out of the locale's short form together with the separators before them:
// "h:mm:ss AP" becomes "h:mm AP", and "HH:mm:ss t" becomes "HH:mm". A form left without minutes
// falls back to "HH:mm".
QString HistoryNoteEditor::timeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  // Some locales' short form keeps the seconds (and the zone): the note
  // needs the minute only.
  static const QRegularExpression seconds(QStringLiteral("[^hHmaApP]*s+|[^hHmaApP]*t+"));
  format.remove(seconds);
  format = format.trimmed();
  return format.contains(QLatin1Char('m')) ? format : QStringLiteral("HH:mm");
}

core::Date HistoryNoteEditor::chosenTime() const {
  const auto parts = calendar_.parts(draft_.day);
  const QTime time = time_->time();
  // The wall-clock time is resolved by the calendar on the draft's day, not added to midnight, so
  // it holds on days the clocks change.
  return calendar_.date(parts.year, parts.month, parts.day, time.hour(), time.minute());
}

void HistoryNoteEditor::refreshSave() {
  // The test runs on the tidied text, the form that is saved, so input that tidies to nothing
  // cannot be saved.
  save_->setEnabled(!core::HistoryNote::tidy(text_->text().toStdString()).empty());
}

void HistoryNoteEditor::saveNote() {
  if (!save_->isEnabled()) return;
  // An edited note keeps its id, so the receiver can tell it from a new one, which gets a random
  // id.
  const auto id = draft_.note ? draft_.note->id : core::UUID::random();
  onSave_(core::HistoryNote::tidied(id, chosenTime(), text_->text().toStdString()));
  accept();
}

void HistoryNoteEditor::deleteNote() {
  if (!draft_.note) return;
  onDelete_(*draft_.note);  // as stored, whatever the form now says
  accept();
}

}  // namespace ombrelith::ui
