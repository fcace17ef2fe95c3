/*
 * Draws what keeps the computer awake now, a week of sleep bars and the recent sleeps with their
 * battery use. Two loads off the interface thread feed it: reload() reads power events and works
 * out the sleeps, at construction and when the history generation changes, and poll() asks for
 * blockers while the card is shown. Each load takes a pass number, and its callback gives up if a
 * newer load has started since. The refresh methods rebuild rows from the stored events_, sleeps_
 * and awake_, so a change of appearance needs no new load.
 */
#include "UI/Shared/History/SleepCard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/SleepBlockers.h"
#include "Core/Devices/SleepDrain.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryCardBase.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/DayStory.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace SleepCardRules {

// Works out the sleeps twice: first without battery readings, to learn which moments matter, then
// with the readings found around those moments. With no level store, or no sleeps, the first
// answer is returned as it is.
std::vector<core::SleepSpan> loadSleeps(const std::vector<core::PowerEvent>& events, core::DailyHistoryStore* levels,
                                        std::size_t limit) {
  auto spans = core::SleepDrain::spans(events, {}, minimumSleep);
  // The cut bounds the reads below to two for each kept sleep. It keeps the front of the list, so
  // the order that spans() gives decides which sleeps stay.
  if (spans.size() > limit) spans.resize(limit);
  if (!levels || spans.empty()) return spans;
  std::vector<core::SeriesPoint> points;
  const auto read = [&](core::Date from, core::Date to) {
    // A failed read adds no points and the others go on, so one gap doesn't lose the rest of the
    // readings.
    if (auto answer = levels->series(core::Metric::batteryLevel, std::nullopt, from, to))
      points.insert(points.end(), answer->begin(), answer->end());
  };
  const auto window = std::chrono::duration<double>(core::SleepDrain::readingWindow);
  for (const auto& span : spans) {
    // The range runs 60 seconds past the start, so a reading stamped just after the computer went
    // to sleep is fetched too.
    read(span.start - window, span.start + std::chrono::seconds(60));
    read(span.end, span.end + window);
  }
  // Points were gathered sleep by sleep, and the windows of close sleeps can overlap, so they are
  // put in order of time before they are used. Points with the same time keep the order they were
  // read in.
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  // This pass covers all the events again, so the limit has to be applied a second time. No
  // readings were fetched for the sleeps beyond it.
  auto measured = core::SleepDrain::spans(events, points, minimumSleep);
  if (measured.size() > limit) measured.resize(limit);
  return measured;
}

// Gives seven days, oldest first and ending with today. A day with no sleep is still in the list,
// with no intervals and a total of 0.
std::vector<WeekDay> week(const std::vector<core::PowerEvent>& events, core::Date now,
                          const core::LocalCalendar& calendar) {
  std::vector<WeekDay> days;
  const auto today = calendar.startOfDay(now);
  for (int i = 0; i < 7; ++i) {
    WeekDay day;
    // For i = 0 this is six days ago, and for i = 6 it is today.
    day.day = calendar.addingDays(today, i - 6);
    const auto end = calendar.addingDays(day.day, 1);
    // Measured between two day starts rather than taken as 86,400 seconds, so a day shortened by a
    // clock change can count 82,800. The floor of 1 keeps the bar from dividing by zero.
    day.length = std::max(1.0, (end - day.day).count());
    day.intervals = core::SleepTimeline::asleep(events, day.day, end, std::nullopt);
    for (const auto& interval : day.intervals) day.total += interval.seconds();
    days.push_back(std::move(day));
  }
  return days;
}

std::string totalText(double seconds) {
  return seconds > 0 ? core::Formatters::hoursAndMinutes(seconds, 2) : std::string(core::Formatters::dash);
}

// Only the start carries the weekday. The end is a bare time, even when the sleep ran past
// midnight.
std::string timeRange(const core::SleepSpan& span, const core::LocalCalendar& calendar) {
  return HistoryDates::skeleton(span.start, calendar, u"EEEjmm") + " \u2013 " +
         HistoryDates::skeleton(span.end, calendar, u"jmm");
}

bool isHeavy(const core::SleepSpan& span) { return span.isHeavyDrain(); }

std::string batteryText(const core::SleepSpan& span) {
  // Empty text stands for an unknown battery use and for a sleep under an hour: 50 minutes is
  // 3,000 seconds, so nothing is said. The hourly rate below is read without a check, which relies
  // on a heavy drain having one.
  if (!span.batteryUsed || span.lengthSeconds() < 3'600) return {};
  const auto used = core::Formatters::percent(*span.batteryUsed, 0);
  if (span.isHeavyDrain())
    return uiText("Used %@, %@ an hour", used, core::Formatters::percent(*span.drainPerHour(), 1));
  return uiText("Used %@", used);
}

std::string wakeTitle(const core::SleepSpan& span) {
  // A wake with no recorded reason is looked up as empty text, so it goes through the same wording
  // as the others.
  return DayEventWords::wakeTitle(core::wakeCause(span.wake.reason.value_or("")));
}

std::string keepsText(const core::SleepBlocker& blocker) {
  return blocker.keeps == core::SleepBlocker::Keeps::display ? uiText("keeps the display on")
                                                             : uiText("keeps the computer awake");
}

}  // namespace SleepCardRules

namespace {

// One day's bar: a track and the asleep stretches on it.
class SleepDayBar : public QWidget {
 public:
  explicit SleepDayBar(SleepCardRules::WeekDay day) : day_(std::move(day)) {
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = desktopColorScheme();
    QColor track = Tokens::Colors::label(scheme);
    track.setAlphaF(0.08);
    // Without this the painter's default pen would outline the track and the stretches.
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), 3, 3);
    QColor asleep = Tokens::Colors::sleep(scheme);
    asleep.setAlphaF(0.75);
    painter.setBrush(asleep);
    const double width = QWidget::width();
    for (const auto& interval : day_.intervals) {
      const double x = width * (interval.start - day_.day).count() / day_.length;
      // On a bar 480 wide and a day of 86,400 seconds, a sleep from 06:00 to 07:30 starts at 480 *
      // 21,600 / 86,400 = 120 and is 30 wide. A sleep of one minute would be 0.33 wide, so the
      // floor of 1 keeps it visible.
      const double w = std::max(width * interval.seconds() / day_.length, 1.0);
      painter.drawRoundedRect(QRectF(x, 0, w, height()), 3, 3);
    }
  }

 private:
  SleepCardRules::WeekDay day_;
};

QLabel* sleepSecondary(const std::string& text, const QFont& font) { return cardLabel(text, font, true); }

// One day of the week chart. To a screen reader the row is one item: the
// day written out, and the time asleep in words.
class SleepDayRow : public QWidget, public AccessibleDrawing {
 public:
  // The texts are set once here. When the events change, refreshWeek() makes new rows rather than
  // updating these.
  SleepDayRow(const SleepCardRules::WeekDay& day, const core::LocalCalendar& calendar) {
    setAccessibleName(QString::fromStdString(HistoryDates::skeleton(day.day, calendar, u"EEEEMMMd")));
    value_ = QString::fromStdString(HistoryDates::hoursAndMinutesWide(day.total));
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
  QString accessibleValue() const override { return value_; }
  bool accessibleChildWidgets() const override { return false; }

 private:
  QString value_;
};

}  // namespace

// Builds the fixed frame once and leaves blockerRows_, weekRows_ and recentRows_ for the refresh
// methods to fill and empty. A null store or blocker source is allowed: reload() or poll() then
// does nothing.
SleepCard::SleepCard(std::shared_ptr<core::PowerEventStore> store, std::shared_ptr<core::SleepBlockerSource> blockers,
                     std::shared_ptr<core::DailyHistoryStore> levels, PageServices& services, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      blockers_(std::move(blockers)),
      levels_(std::move(levels)),
      services_(services) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(16);
  const auto subheadline = Tokens::Typography::subheadline();

  auto* blockerBox = new QVBoxLayout;
  blockerBox->setSpacing(8);
  blockerBox->addWidget(sleepSecondary(uiText("Keeping your computer awake now"), subheadline));
  blockerRows_ = new QVBoxLayout;
  blockerRows_->setSpacing(8);
  blockerBox->addLayout(blockerRows_);
  column->addLayout(blockerBox);
  column->addWidget(cardDivider(Qt::Horizontal, desktopColorScheme()));

  auto* weekBox = new QVBoxLayout;
  weekBox->setSpacing(4);
  weekBox->addWidget(sleepSecondary(uiText("Asleep, the last week"), subheadline));
  weekRows_ = new QVBoxLayout;
  weekRows_->setSpacing(4);
  weekBox->addLayout(weekRows_);
  auto* axis = new QHBoxLayout;
  // The 72 matches the day label's fixed 64 plus the row spacing of 8 in refreshWeek(), and the
  // same again for the total on the right. Change them together, or the hours no longer line up
  // with the bars.
  axis->addSpacing(72);
  for (int hour = 0; hour <= 24; hour += 6) {
    // The rows say their own day and total: the axis is only for the eye.
    auto* label = sleepSecondary(HistoryTexts::hourLabel(hour), Tokens::Typography::caption2());
    markDecorative(label);
    axis->addWidget(label);
    // Four stretches stand between the five labels. One more after the last would pull the 24 away
    // from the end of the bars.
    if (hour < 24) axis->addStretch(1);
  }
  axis->addSpacing(72);
  weekBox->addLayout(axis);
  column->addLayout(weekBox);

  // The divider and the title sit in this widget with the rows, so hiding it when there are no
  // sleeps leaves no lone heading.
  recentBox_ = new QWidget;
  auto* recent = new QVBoxLayout(recentBox_);
  recent->setContentsMargins(0, 0, 0, 0);
  recent->setSpacing(16);
  recent->addWidget(cardDivider(Qt::Horizontal, desktopColorScheme()));
  recent->addWidget(sleepSecondary(uiText("Recent sleeps"), subheadline));
  recentRows_ = new QVBoxLayout;
  recentRows_->setSpacing(4);
  recent->addLayout(recentRows_);
  column->addWidget(recentBox_);

  // The timer is only set up here. showEvent() starts it and hideEvent() stops it, so a hidden
  // card sends no new requests.
  timer_ = new QTimer(this);
  timer_->setInterval(pollSeconds * 1000);
  connect(timer_, &QTimer::timeout, this, &SleepCard::poll);
  connect(&services_, &PageServices::historyGenerationChanged, this, &SleepCard::reload);
  refreshBlockers();
  refreshWeek();
  reload();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, [this] {
    refreshWeek();
    refreshBlockers();
  });
}

void SleepCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Asks at once, because the timer first fires only after a full interval.
  poll();
  timer_->start();
}

void SleepCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
}

void SleepCard::reload() {
  if (!store_) return;
  // If loads 4 and 5 overlap and 4 ends last, its pass of 4 no longer equals loads_ at 5 and its
  // answer is dropped.
  const auto pass = ++loads_;
  struct Loaded {
    std::vector<core::PowerEvent> events;
    std::vector<core::SleepSpan> sleeps;
  };
  // The work holds its own shared pointers and doesn't touch the card, so the stores stay alive
  // while it runs. The card's fields are written only in the second function.
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = store_, levels = levels_] {
        auto events = store->powerEvents(SleepCardRules::eventDays);
        Loaded loaded;
        // After a failed read the list stays empty, and the card's earlier events are then
        // replaced by none.
        if (events) loaded.events = std::move(*events);
        loaded.sleeps = SleepCardRules::loadSleeps(loaded.events, levels.get(), SleepCardRules::recentLimit);
        return loaded;
      },
      [this, pass](Loaded loaded) {
        // The newest load's results are the ones that remain.
        if (pass != loads_) return;
        events_ = std::move(loaded.events);
        sleeps_ = std::move(loaded.sleeps);
        refreshWeek();
      });
}

void SleepCard::poll() {
  if (!blockers_) return;
  // Polls have a counter of their own, so a history load never makes a blocker answer look out of
  // date.
  const auto pass = ++polls_;
  loadOffInterfaceThread(
      services_.runner(), this, [source = blockers_] { return source->blockers(); },
      [this, pass](std::vector<core::SleepBlocker> blockers) {
        // An unchanged answer leaves the rows standing, so they aren't torn down and rebuilt at
        // each tick.
        if (pass != polls_ || blockers == awake_) return;
        awake_ = std::move(blockers);
        refreshBlockers();
      });
}

void SleepCard::refreshBlockers() {
  discardLayoutItems(*blockerRows_);
  const auto subheadline = Tokens::Typography::subheadline();
  if (awake_.empty()) {
    auto* nothing =
        cardLabel(uiText("Nothing. Your computer can sleep when it's idle."), Tokens::Typography::body(), false);
    nothing->setWordWrap(true);
    blockerRows_->addWidget(nothing);
    return;
  }
  const auto now = core::ReferenceClock::now();
  for (const auto& blocker : awake_) {
    auto* row = new QWidget;
    // The reason is whatever the holding program chose: plain text only.
    row->setToolTip(plainToolTip(blocker.reason));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Holders that aren't apps get no icon, and their name moves to the start of the line.
    if (blocker.app.kind == core::AppIdentity::Kind::app) line->addWidget(new AppIconView(blocker.app, 16));
    // On a narrow card the texts take two lines rather than widening it.
    auto* name = cardLabel(blocker.app.name, Tokens::Typography::body(), false);
    auto* keeps = sleepSecondary(SleepCardRules::keepsText(blocker), subheadline);
    for (auto* label : {name, keeps}) label->setWordWrap(true);
    line->addWidget(name);
    line->addWidget(keeps);
    line->addStretch(1);
    if (blocker.since) {
      auto* since = sleepSecondary(HistoryDates::relative(*blocker.since, now), subheadline);
      since->setWordWrap(true);
      since->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      line->addWidget(since);
    }
    blockerRows_->addWidget(row);
  }
}

// Rebuilds both the week and the recent sleeps, since reload() replaces the data of both at once.
// The calendar is read once, so days and times in one pass follow the same settings.
void SleepCard::refreshWeek() {
  discardLayoutItems(*weekRows_);
  const auto calendar = core::LocalCalendar::current();
  const auto subheadline = Tokens::Typography::subheadline();
  for (const auto& day : SleepCardRules::week(events_, core::ReferenceClock::now(), calendar)) {
    auto* dayRow = new SleepDayRow(day, calendar);
    auto* row = new QHBoxLayout(dayRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = cardLabel(HistoryDates::skeleton(day.day, calendar, u"EEEd"), subheadline, false);
    // This width and the equal one on the total give the seven bars the same left and right edges,
    // so an hour stands at the same place in each row.
    label->setFixedWidth(64);
    row->addWidget(label);
    row->addWidget(new SleepDayBar(day), 1);
    auto* total = sleepSecondary(SleepCardRules::totalText(day.total), cardDigitsFont(subheadline));
    total->setFixedWidth(64);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(total);
    weekRows_->addWidget(dayRow);
  }

  discardLayoutItems(*recentRows_);
  recentBox_->setVisible(!sleeps_.empty());
  // recentRows_ holds just this one grid. A new one on each refresh means no row from a longer,
  // earlier list is left over.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(4);
  const auto scheme = desktopColorScheme();
  int index = 0;
  for (const auto& span : sleeps_) {
    grid->addWidget(cardLabel(SleepCardRules::timeRange(span, calendar), cardDigitsFont(subheadline), false), index, 0);
    grid->addWidget(
        sleepSecondary(core::Formatters::hoursAndMinutes(span.lengthSeconds(), 2), cardDigitsFont(subheadline)), index,
        1);
    // The cause and the battery's use wrap on a narrow card.
    auto* cause = sleepSecondary(SleepCardRules::wakeTitle(span), subheadline);
    cause->setWordWrap(true);
    // The raw reason the system gave, as it gave it.
    cause->setToolTip(plainToolTip(span.wake.reason.value_or("")));
    grid->addWidget(cause, index, 2);
    auto* battery = sleepSecondary(SleepCardRules::batteryText(span), cardDigitsFont(subheadline));
    battery->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    battery->setWordWrap(true);
    if (SleepCardRules::isHeavy(span)) {
      // Starts from the label's own palette and changes one role, so its other colours stay as
      // cardLabel() set them.
      QPalette palette = battery->palette();
      palette.setColor(QPalette::WindowText,
                       Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
      battery->setPalette(palette);
    }
    grid->addWidget(battery, index, 3);
    ++index;
  }
  // Column 4 holds nothing. It takes the spare width, which keeps the four text columns together
  // on the left.
  grid->setColumnStretch(4, 1);
  recentRows_->addLayout(grid);
}

void SleepCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
