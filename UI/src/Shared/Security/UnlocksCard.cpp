/*
 * Shows when and how the computer was unlocked, from a journal reading that the model caches.
 * Showing the card asks the model to refresh; the model reads through the given runner, and the
 * queued answer is stored and announced with readingChanged. The card then rebuilds its body from
 * the stored reading. An absent reading means that none has arrived yet, which is distinct from
 * one that reports the journal as unreadable.
 */
#include "UI/Shared/Security/UnlocksCard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Security/UnlocksModel.h"

namespace ombrelith::ui {

// ---- The model ---------------------------------------------------------------------

void UnlocksModel::useSource(std::shared_ptr<core::UnlockHistorySource> source) {
  SourcedPageModel::useSource(std::move(source));
  // Drops what the former source said, so the card goes back to its waiting state. Clearing the
  // time below makes the next refresh read again instead of counting the old reading as recent.
  setReading(std::nullopt);
  readAt_.reset();
}

// Reads the history unless the last reading is recent or a read is already running. A now before
// the last reading also causes a new read.
void UnlocksModel::refresh(core::Date now, const Runner& runner) {
  if (readAt_ && now >= *readAt_ && (now - *readAt_).count() < reuseSeconds) return;
  if (inProgress_) return;
  inProgress_ = true;
  QPointer<UnlocksModel> guard(this);
  auto work = [guard, source = source(), now] {
    // A missing source gives an unreadable answer rather than none; otherwise the card would stay
    // in its waiting state.
    auto answer = source ? source->unlocks(now) : core::UnlockReading::unreadable();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, now, answer = std::move(answer)]() mutable {
          if (!guard) return;
          // Stored even when the source was replaced meanwhile.
          guard->inProgress_ = false;
          // Holds the time of the request, and is set for unreadable answers too, so a failure is
          // not tried again until reuseSeconds have passed.
          guard->readAt_ = now;
          guard->setReading(std::move(answer));
        },
        Qt::QueuedConnection);
  };
  // Without a runner the read happens on the calling thread and blocks it. The answer is still
  // queued, so the reading changes only after refresh() has returned to the event loop.
  if (runner)
    runner(std::move(work));
  else
    work();
}

// An equal reading emits nothing, which spares the card a rebuild.
void UnlocksModel::setReading(std::optional<core::UnlockReading> reading) {
  if (reading == reading_) return;
  reading_ = std::move(reading);
  emit readingChanged();
}

// ---- Texts -------------------------------------------------------------------------

namespace UnlocksTexts {

std::string methodLabel(core::UnlockMethod method) {
  switch (method) {
    case core::UnlockMethod::touchID:
      // The fingerprint reader does this job here.
      return uiText("Fingerprint");
    case core::UnlockMethod::password:
      return uiText("Password");
    case core::UnlockMethod::appleWatch:
      return uiText("A paired watch");
    case core::UnlockMethod::unknown:
      break;
  }
  return uiText("The journal didn't say how");
}

std::string failureLabel(core::FailedUnlock::Kind kind) {
  switch (kind) {
    case core::FailedUnlock::Kind::password:
      return uiText("A wrong password");
    case core::FailedUnlock::Kind::touchID:
      return uiText("A finger the fingerprint reader didn't recognize");
    case core::FailedUnlock::Kind::other:
      break;
  }
  return uiText("A failed attempt, the journal didn't say how");
}

// Gives the total and then the count for each method, for example "12 unlocks: Fingerprint 9,
// Password 3". The total is the size of the unlock list, while the parts come from byMethod().
std::string summary(const core::UnlockLogReading& reading) {
  std::string entries;
  for (const auto& entry : reading.byMethod()) {
    if (!entries.empty()) entries += ", ";
    entries += methodLabel(entry.method) + " " + std::to_string(entry.count);
  }
  return uiText("%lld unlocks: %@", static_cast<std::int64_t>(reading.unlocks.size()), entries);
}

// Returns the front of the list, in the order of the reading. The size test comes first so that
// begin() + shownLimit can't pass the end.
std::vector<core::UnlockEvent> shownUnlocks(const core::UnlockLogReading& reading, bool showsAll) {
  if (showsAll || reading.unlocks.size() <= shownLimit) return reading.unlocks;
  return {reading.unlocks.begin(), reading.unlocks.begin() + shownLimit};
}

// Takes the smaller of the list's size and the limit. Unlike the unlocks, failures have no option
// to show them all.
std::vector<core::FailedUnlock> shownFailures(const core::UnlockLogReading& reading) {
  const auto count = std::min(reading.failures.size(), shownLimit);
  return {reading.failures.begin(), reading.failures.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace UnlocksTexts

// ---- The card ----------------------------------------------------------------------

namespace {

std::string unlockMoment(core::Date at) { return cardDateText(at) + ", " + cardTimeText(at); }

}  // namespace

// Fills the card from whatever the model already holds. No read starts here; that waits until the
// card is shown.
UnlocksCard::UnlocksCard(UnlocksModel& model, Runner runner, QWidget* parent)
    : QWidget(parent), model_(model), runner_(std::move(runner)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->addWidget(cardLabel(uiText("Unlocks"), Tokens::Typography::headline(), false));
  header->addStretch(1);
  since_ = cardLabel("", Tokens::Typography::subheadline(), true);
  header->addWidget(since_);
  column->addLayout(header);
  body_ = new QVBoxLayout;
  body_->setSpacing(12);
  column->addLayout(body_);
  connect(&model_, &UnlocksModel::readingChanged, this, &UnlocksCard::refresh);
  refresh();
}

// Asks on every showing and leaves it to the model to skip the read when the last one is recent.
void UnlocksCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.refresh(core::ReferenceClock::now(), runner_);
}

void UnlocksCard::setShowsAll(bool showsAll) {
  if (showsAll == showsAll_) return;
  showsAll_ = showsAll;
  refresh();
}

std::vector<std::string> UnlocksCard::texts() const {
  std::vector<std::string> result;
  for (auto* label : findChildren<QLabel*>())
    if (!label->isHidden() && !label->text().isEmpty()) result.push_back(label->text().toStdString());
  // The button isn't a label, so its caption is added by hand, after the label texts.
  if (button_) result.push_back(button_->text().toStdString());
  return result;
}

// Rebuilds the body for one of three states: no reading yet, a reading that failed, or a log. The
// first two return early with a single message.
void UnlocksCard::refresh() {
  discardLayoutItems(*body_);
  // The discarded body contained the button. Without this, texts() would follow a pointer to a
  // widget that is being thrown away.
  button_ = nullptr;
  const auto subheadline = Tokens::Typography::subheadline();
  const auto& reading = model_.reading();
  // Null both before a reading has arrived and when it was unreadable, so the code below tests
  // reading first and log second.
  const auto* log = reading ? reading->reading() : nullptr;
  // This label sits in the header and survives the rebuild, so it has to be hidden when the start
  // of the log isn't known. Its old text may remain, but texts() skips hidden labels.
  since_->setVisible(log && log->coveredFrom);
  if (log && log->coveredFrom) since_->setText(QString::fromStdString(uiText("Since %@", cardDateText(*log->coveredFrom))));

  if (!reading) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setFixedSize(16, 16);
    busy->setTextVisible(false);
    row->addWidget(busy);
    row->addWidget(cardWrappedLabel(uiText("Reading the journal, which takes a few seconds."), subheadline, true), 1);
    body_->addLayout(row);
    return;
  }
  if (!log) {
    // Lacking permission is told apart from other failures because the user can do something about
    // it.
    const bool closed = reading->unreadableWhy() == core::UnlockReading::Unreadable::Why::notPermitted;
    body_->addWidget(cardWrappedLabel(
        closed ? uiText("Only members of the systemd-journal or adm group can read the journal's entries about "
                        "unlocking, so Ombrelith can't say when this computer was unlocked. An administrator can "
                        "add you to one of them.")
               : uiText("Ombrelith can't read this from the journal on this computer, so it can't say when it was "
                        "unlocked."),
        subheadline, true));
    return;
  }
  if (log->unlocks.empty()) {
    body_->addWidget(cardWrappedLabel(uiText("No unlocks found in the journal. If this computer has been unlocked lately, "
                                           "%@ may have changed what it writes.",
                                           core::systemName()),
                                    subheadline, true));
  } else {
    body_->addWidget(cardWrappedLabel(UnlocksTexts::summary(*log), cardDigitsFont(Tokens::Typography::body()), false));
    if (!log->failures.empty()) {
      auto* failures = new QVBoxLayout;
      failures->setSpacing(4);
      // States the full number of failures, while the list under it stops at shownLimit.
      auto* count = cardWrappedLabel(uiText("%lld failed attempts found in the journal",
                                          static_cast<std::int64_t>(log->failures.size())),
                                   Tokens::Typography::body(), false);
      // Changes the text colour on a copy of the label's palette, leaving its other colours as
      // they are.
      QPalette palette = count->palette();
      palette.setColor(QPalette::WindowText,
                       Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
      count->setPalette(palette);
      failures->addWidget(count);
      for (const auto& failure : UnlocksTexts::shownFailures(*log))
        failures->addWidget(cardLabel(unlockMoment(failure.at) + " · " + UnlocksTexts::failureLabel(failure.kind),
                                      cardDigitsFont(subheadline), true));
      body_->addLayout(failures);
    } else {
      body_->addWidget(cardWrappedLabel(uiText("Failed attempts: none found, which isn't proof there were none. %@ "
                                             "doesn't document these lines, so one might not show up here.",
                                             core::systemName()),
                                      subheadline, true));
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    int row = 0;
    // The failures list above has one label per entry; here moment and method get separate columns
    // so that the methods line up.
    for (const auto& unlock : UnlocksTexts::shownUnlocks(*log, showsAll_)) {
      grid->addWidget(cardLabel(unlockMoment(unlock.at), cardDigitsFont(subheadline), true), row, 0);
      grid->addWidget(cardLabel(UnlocksTexts::methodLabel(unlock.method), subheadline, false), row, 1);
      ++row;
    }
    // Gives the spare width to an empty third column, which keeps the two filled ones together on
    // the left.
    grid->setColumnStretch(2, 1);
    body_->addLayout(grid);
    // Tests the full list, not the shown part, so the button stays while everything is shown and
    // can offer "Show Fewer". With exactly shownLimit unlocks nothing is held back and there is no
    // button.
    if (log->unlocks.size() > UnlocksTexts::shownLimit) {
      button_ = new QPushButton(QString::fromStdString(showsAll_ ? uiText("Show Fewer") : uiText("Show All")));
      button_->setFlat(true);
      button_->setCursor(Qt::PointingHandCursor);
      // Flips the state through setShowsAll, which rebuilds the body and with it this button and
      // its caption.
      connect(button_, &QPushButton::clicked, this, [this] { setShowsAll(!showsAll_); });
      body_->addWidget(button_, 0, Qt::AlignLeft);
    }
  }
  // Reached whenever there is a log, even one without unlocks, but not in the waiting or
  // unreadable states, which have returned by now.
  body_->addWidget(cardWrappedLabel(uiText("From the journal. Logging in after a restart isn't counted, nor is waking a "
                                         "computer that didn't ask for a password."),
                                  subheadline, true));
}

void UnlocksCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
