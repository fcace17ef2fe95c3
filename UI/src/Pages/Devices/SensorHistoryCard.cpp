/*
 * Shows which apps used the camera, the microphone and other sensors during the last days, with
 * the time spent in calls. Showing the card starts a load and a chain of timed reloads; each load
 * reads the stored changes through the runner, turns them into sessions and hands them to
 * refresh(), which makes the content anew. Two counters keep this in order: cycle_ ends a reload
 * chain that was replaced or whose card was hidden, and loads_ drops a result that a later load
 * has overtaken. The functions in SensorHistoryTexts make the strings and touch no widget.
 */
#include "UI/Pages/Devices/SensorHistoryCard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Privacy/PrivacySensor.h"
#include "Core/Privacy/SensorChanges.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Security/NotificationsCard.h"

namespace ombrelith::ui {

namespace SensorHistoryTexts {

namespace {

// A negative length counts as zero, so -3 seconds reads like 0.
std::string sensorDuration(double seconds) {
  return core::Formatters::duration(
      std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(std::max(seconds, 0.0))));
}

}  // namespace

// Tries the sources in order: no app gives "An app", an "other:" prefix is cut off without a
// lookup, then comes the desktop name, and last the identifier itself. "other:recorder" becomes
// "recorder".
std::string appName(const std::optional<std::string>& app, const DesktopName& desktopName) {
  // Camera and microphone history: the system didn't say which app.
  if (!app) return uiText("An app");
  if (app->starts_with("other:")) return app->substr(6);
  // The lookup may be unset, and calling an unset one would fail, so it is tested before use.
  if (desktopName)
    if (auto name = desktopName(*app)) return *name;
  return *app;
}

// Location is told by how often it was read, the other sensors by how long they were used. The
// count is passed twice: once to choose singular or plural, once to fill the number. A use shorter
// than shortestShown is given as that length.
std::string usage(const core::SensorTotal& total) {
  const auto title = core::title(total.sensor);
  if (total.sensor == core::PrivacySensor::location)
    // Camera and microphone history: how often an app read the location.
    return uiPlural("%@ %lld time", "%@ %lld times", total.times, title, total.times);
  return title + " " + sensorDuration(std::max(total.seconds, shortestShown));
}

// Gives each app one row, in the order the totals first name it, with all unknown apps together in
// one last row: totals for A, none, B, A give A, B, none.
std::vector<std::optional<std::string>> rowApps(const std::vector<core::SensorTotal>& totals) {
  std::vector<std::optional<std::string>> apps;
  bool unknown = false;
  for (const auto& total : totals) {
    if (!total.app) {
      unknown = true;
      continue;
    }
    if (std::find(apps.begin(), apps.end(), total.app) == apps.end()) apps.push_back(total.app);
  }
  if (unknown) apps.push_back(std::nullopt);
  return apps;
}

// Collects the figures of one row of rowApps(). Two empty optionals compare equal, so the row for
// unknown apps finds its own totals in the same way.
std::string detail(const std::vector<core::SensorTotal>& totals, const std::optional<std::string>& app) {
  std::vector<core::SensorTotal> own;
  for (const auto& total : totals)
    if (total.app == app) own.push_back(total);
  // Sorts by the order of the enumerators, so the sensors come in the same order on every row; the
  // stable sort keeps equal ones as they were.
  std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.sensor < b.sensor; });
  std::string text;
  for (const auto& total : own) {
    if (!text.empty()) text += " · ";
    text += usage(total);
  }
  return text;
}

// The day is judged by the start alone and against the time of loading, not the present moment. A
// use from 23:50 to 0:10 that ended on the day of loading therefore reads "Yesterday 23:50 –
// 0:10".
std::string timeText(core::Date start, const std::optional<core::Date>& end, core::Date loadedAt,
                     const core::LocalCalendar& calendar) {
  // Camera and microphone history: still in use.
  if (!end) return uiText("In use since %@", HistoryDates::shortTime(start, calendar));
  const std::string range = HistoryDates::shortTime(start, calendar) + " – " + HistoryDates::shortTime(*end, calendar);
  const auto today = calendar.startOfDay(loadedAt);
  if (calendar.startOfDay(start) == today) return range;
  if (calendar.startOfDay(start) == calendar.addingDays(today, -1))
    // Camera and microphone history: e.g. Yesterday 9:00 – 9:45.
    return uiText("Yesterday %@", range);
  // Earlier days get the short weekday in front of the times.
  return HistoryDates::skeleton(start, calendar, u"EEE") + " " + range;
}

std::string callsLine(double week, double today) {
  // Camera and microphone: time in video and voice calls.
  return uiText("In calls %@ this week · %@ today", sensorDuration(week), sensorDuration(today));
}

// Names at most callAppsLimit apps in the order given; the rest are left out without a mark.
std::string callsApps(const std::vector<core::CallTime::AppSeconds>& byApp, const DesktopName& desktopName) {
  std::string text;
  for (std::size_t i = 0; i < byApp.size() && i < callAppsLimit; ++i) {
    if (!text.empty()) text += " · ";
    text += appName(byApp[i].app, desktopName) + " " + sensorDuration(byApp[i].seconds);
  }
  return text;
}

std::string emptyText() { return uiText("No app has used the camera, a microphone or the screen in the last 7 days."); }

std::string footnote(bool unknownApps) {
  std::string text = uiText("Kept on this computer only.");
  if (unknownApps)
    text += " " + uiText("Where %@ couldn't tell, Ombrelith saw the camera or microphone on but not which app.",
                         core::systemName());
  return text;
}

}  // namespace SensorHistoryTexts

namespace {

namespace S = SensorHistoryTexts;

// The sensors of one moment side by side, in the tint of an open or ended use.
class SensorMarks : public QWidget {
 public:
  // The width is fixed whatever the number of sensors, so the app names beside the marks start at
  // the same place on each row.
  SensorMarks(std::vector<core::PrivacySensor> sensors, QColor tint) : sensors_(std::move(sensors)), tint_(tint) {
    // the row names the app, the sensor and the time.
    markDecorative(this);
    setFixedSize(44, 14);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = 0;
    for (auto sensor : sensors_) {
      Symbols::paint(painter, core::symbol(sensor), QRectF(x, 0, 14, 14), tint_);
      x += 14 + 4;
    }
  }

 private:
  std::vector<core::PrivacySensor> sensors_;
  QColor tint_;
};

// A bar per day of the calls, labelled with the narrow weekday under it.
class CallsChart : public QWidget {
 public:
  // Makes the weekday labels once, in step with days_: labels_[i] belongs to days_[i], and
  // painting relies on both having the same length.
  CallsChart(std::vector<core::DayTotal> days, const core::LocalCalendar& calendar) : days_(std::move(days)) {
    setFixedSize(180, 44);
    for (const auto& day : days_) labels_.push_back(HistoryDates::skeleton(day.day, calendar, u"EEEEE"));
    setFont(Tokens::Typography::caption2());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Without days the slot width below would be a division by zero.
    if (days_.empty()) return;
    QPainter painter(this);
    const auto scheme = desktopColorScheme();
    const double labelHeight = 12;
    // Of the 44 points of height, 12 go to the weekday, which leaves 32 for the bars.
    const double plot = height() - labelHeight;
    // The longest day sets the scale and fills the whole plot, so heights compare days within this
    // week only: 1800 seconds against a longest day of 3600 gives 16 of the 32 points.
    double most = 0;
    for (const auto& day : days_) most = std::max(most, day.seconds);
    // With seven days each slot is 180 / 7, about 25.7 points; the bar takes the middle 60 percent
    // of it.
    const double slot = static_cast<double>(width()) / static_cast<double>(days_.size());
    QColor bar = Tokens::Colors::system(SystemColor::green, scheme);
    bar.setAlphaF(0.75);
    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    painter.setFont(font());
    for (std::size_t i = 0; i < days_.size(); ++i) {
      const double x = static_cast<double>(i) * slot;
      // A day without calls gets its label but no bar, and a week without any never reaches the
      // division by the longest day.
      if (most > 0 && days_[i].seconds > 0) {
        // At least one point high, so that a short call still shows: 60 seconds against 7200 would
        // come to about 0.27.
        const double h = std::max(1.0, plot * days_[i].seconds / most);
        painter.fillRect(QRectF(x + slot * 0.2, plot - h, slot * 0.6, h), bar);
      }
      painter.drawText(QRectF(x, plot, slot, labelHeight), Qt::AlignCenter, QString::fromStdString(labels_[i]));
    }
  }

 private:
  std::vector<core::DayTotal> days_;
  std::vector<std::string> labels_;
};

// An app of the history: its icon and name, or a question mark and "An app".
QWidget* sensorAppLabel(const std::optional<std::string>& app, const S::DesktopName& desktopName) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const auto name = S::appName(app, desktopName);
  if (app) {
    row->addWidget(new AppIconView(NotificationsTexts::iconIdentity(*app, name), 20));
  } else {
    class Question : public QWidget {
     public:
      Question() { setFixedSize(20, 20); }

     protected:
      void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, "questionmark.circle", QRectF(2, 2, 16, 16),
                       Tokens::Colors::secondaryLabel(desktopColorScheme()));
      }
    };
    row->addWidget(new Question);
  }
  // With the two points of slack added below, a name 60 points wide gets a minimum of 62, and one
  // of 200 gets 120.
  auto* label = new CardElidedLabel(name, Tokens::Typography::body(), false, Qt::ElideRight);
  // Whole wherever the row has room; in a narrow window a long name yields
  // down to 120 points before the page would scroll sideways.
  label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(QString::fromStdString(name)) + 2, 120));
  row->addWidget(label, 1);
  return box;
}

QLabel* sensorWrapped(const std::string& text, bool secondary) {
  auto* label = cardLabel(text, Tokens::Typography::subheadline(), secondary);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The clock, the calendar and the delay are held as members, and loading and scheduling go through
// them instead of calling the system directly.
SensorHistoryCard::SensorHistoryCard(PageServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      clock_([] { return core::ReferenceClock::now(); }),
      calendar_(core::LocalCalendar::current()),
      delay_([](double seconds, std::function<void()> work) {
        platform::ContinuousTimer::shared().after(
            std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)),
            [work = std::move(work)] {
              // The timer's callback does no work itself. Queued on the application object, the
              // work runs in that object's thread, where widgets may be touched.
              QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
            });
      }),
      desktopName_(NotificationsTexts::desktopEntryNames()),
      loadedAt_(core::ReferenceClock::now()) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  // Devices page: which apps used the camera and microphone.
  header->addWidget(cardLabel(uiText("Camera and microphone"), Tokens::Typography::headline(), false));
  header->addStretch(1);
  // Devices page: the span of camera and microphone history.
  header->addWidget(cardLabel(uiText("Last 7 days"), Tokens::Typography::subheadline(), true));
  column->addLayout(header);
  // Body and footer are layouts of their own, so refresh() can empty them and leave the header in
  // place.
  body_ = new QVBoxLayout;
  body_->setSpacing(12);
  column->addLayout(body_);
  footer_ = new QVBoxLayout;
  column->addLayout(footer_);
  // New history restarts the load at once; a hidden card ignores the signal, as its next
  // showEvent() loads anyway.
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (isVisible()) start();
  });
  // Nothing has been loaded at this point, so this first pass puts up just the footnote.
  refresh();
}

void SensorHistoryCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  start();
}

// A waiting reload finds another number when it fires and stops there. A load already under way is
// not stopped, as it is checked against loads_.
void SensorHistoryCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++cycle_;
}

// Raising the number first ends the chain that may still be waiting; without that, each start
// would add another chain. If a reload waits with cycle 4, start() makes it 5 and the old one
// returns without loading.
void SensorHistoryCard::start() {
  const auto cycle = ++cycle_;
  load();
  scheduleReload(cycle);
}

// Waits once, loads and then schedules itself again with the same number, so the chain runs until
// cycle_ changes or the card is gone.
void SensorHistoryCard::scheduleReload(std::uint64_t cycle) {
  QPointer<SensorHistoryCard> self(this);
  delay_(S::reloadSeconds, [self, cycle] {
    // The card may be destroyed during the wait, so the pointer is tested before cycle_ is read
    // through it.
    if (!self || cycle != self->cycle_) return;
    self->load();
    self->scheduleReload(cycle);
  });
}

void SensorHistoryCard::load() {
  // One moment serves the whole load: it ends the window, closes the sessions' span and becomes
  // loadedAt_, so the texts agree with the data they describe.
  const auto now = clock_();
  const auto from = now - core::ReferenceClock::duration(S::windowSeconds);
  // Numbers this load. If loads 7 and 8 are both under way and 7 comes back last, its older
  // sessions are dropped in the callback.
  const auto pass = ++loads_;
  // The cast gives null for a store of another kind. The work holds this shared pointer, so the
  // store lives until the read is over.
  auto store = std::dynamic_pointer_cast<core::SensorHistoryStore>(services_.history());
  loadOffInterfaceThread(
      services_.runner(), this,
      [store, from, now] {
        // A store without sensor history, or a failed read, is no changes.
        std::vector<core::SensorChange> changes;
        if (store)
          if (auto read = store->changes(from, now)) changes = std::move(*read);
        return core::SensorSessions::sessions(changes, from, now);
      },
      [this, pass, now](std::vector<core::SensorSession> sessions) {
        if (pass != loads_) return;
        sessions_ = std::move(sessions);
        // Set together with the sessions, since refresh() measures the window and the open uses
        // from it.
        loadedAt_ = now;
        loaded_ = true;
        refresh();
      });
}

// Makes body and footer anew from sessions_, loadedAt_ and loaded_, and reads no store, so it can
// run at any time.
void SensorHistoryCard::refresh() {
  discardLayoutItems(*body_);
  discardLayoutItems(*footer_);
  const auto scheme = desktopColorScheme();
  bool unknownApps = false;
  // One session without an app is enough to add the explaining sentence to the footnote.
  for (const auto& session : sessions_) unknownApps = unknownApps || !session.app;
  footer_->addWidget(sensorWrapped(S::footnote(unknownApps), true));
  // Before the first load an empty list means nothing yet; without this return the card would
  // claim that no app had used a sensor.
  if (!loaded_) return;
  if (sessions_.empty()) {
    body_->addWidget(sensorWrapped(S::emptyText(), true));
    return;
  }
  const auto from = loadedAt_ - core::ReferenceClock::duration(S::windowSeconds);
  const auto totals = core::SensorSessions::totals(sessions_, from, loadedAt_);
  const auto calls = core::CallTime::calls(sessions_, loadedAt_);
  // With no calls the line, the chart and the divider under them are all left out.
  if (!calls.empty()) {
    // One total per day for seven days. The week's figure is the sum of these, so the line and the
    // bars tell the same amount, and the last entry is taken as today.
    const auto perDay = core::CallTime::perDay(calls, 7, loadedAt_, calendar_);
    double week = 0;
    for (const auto& day : perDay) week += day.seconds;
    const double today = perDay.empty() ? 0 : perDay.back().seconds;
    const auto byApp = core::CallTime::byApp(calls, from, loadedAt_);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* texts = new QWidget;
    auto* lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    for (auto* text : {cardLabel(S::callsLine(week, today), cardDigitsFont(Tokens::Typography::body()), false),
                       cardLabel(S::callsApps(byApp, desktopName_), Tokens::Typography::subheadline(), true)}) {
      text->setWordWrap(true);
      lines->addWidget(text);
    }
    texts->setToolTip(plainToolTip(uiText("Time an app had the microphone for two minutes or more, with or without "
                                          "the camera.")));
    row->addWidget(texts, 1);
    auto* chart = new CallsChart(perDay, calendar_);
    // The chart draws the week the line beside it tells.
    chart->setAccessibleName(QString::fromStdString(S::callsLine(week, today)));
    row->addWidget(chart);
    body_->addLayout(row);
    body_->addWidget(cardDivider(Qt::Horizontal, scheme));
  }
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  int line = 0;
  for (const auto& app : S::rowApps(totals)) {
    grid->addWidget(sensorAppLabel(app, desktopName_), line, 0);
    auto* detail = cardLabel(S::detail(totals, app), cardDigitsFont(Tokens::Typography::body()), true);
    // The names keep their width; the figures wrap in what is left.
    detail->setWordWrap(true);
    // Ignored takes the label's own wish for width out of the reckoning, so long figures do not
    // widen the grid. A new policy starts without height-for-width, which the wrapped text needs
    // to get the height of all its lines.
    QSizePolicy rest(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rest.setHeightForWidth(true);
    detail->setSizePolicy(rest);
    grid->addWidget(detail, line, 1);
    ++line;
  }
  grid->setColumnStretch(1, 1);
  body_->addLayout(grid);
  body_->addWidget(cardDivider(Qt::Horizontal, scheme));
  auto heading = Tokens::Typography::subheadline();
  heading.setWeight(QFont::DemiBold);
  // Devices page: the latest camera and microphone uses.
  body_->addWidget(cardLabel(uiText("Recent"), heading, false));
  auto* recent = new QVBoxLayout;
  recent->setSpacing(8);
  // Taken from the sessions directly, not from the totals, so the same app can come up several
  // times.
  const auto moments = core::SensorMoment::moments(sessions_, loadedAt_);
  for (std::size_t i = 0; i < moments.size() && i < S::recentLimit; ++i) {
    const auto& moment = moments[i];
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // A moment without an end is still going on and gets the orange tint; an ended one is grey
    // like the secondary text.
    layout->addWidget(new SensorMarks(moment.sensors, moment.end ? Tokens::Colors::secondaryLabel(scheme)
                                                                 : Tokens::Colors::system(SystemColor::orange, scheme)));
    layout->addWidget(sensorAppLabel(moment.app, desktopName_), 1);
    const auto when = S::timeText(moment.start, moment.end, loadedAt_, calendar_);
    layout->addWidget(cardLabel(when, cardDigitsFont(Tokens::Typography::subheadline()), true));
    // The marks are decorative, so the sensors' names go into the row's accessible name, with the
    // app and the time.
    std::vector<std::string> titles;
    for (auto sensor : moment.sensors) titles.push_back(core::title(sensor));
    row->setAccessibleName(QString::fromStdString(S::appName(moment.app, desktopName_) + ", " +
                                                  core::Formatters::andList(titles) + ", " + when));
    recent->addWidget(row);
  }
  body_->addLayout(recent);
}

// Collects the labels at any depth. It asks isHidden() and not isVisible(), so a card that is not
// on screen still gives its texts. The chart's weekdays are painted and have no label, so they do
// not appear.
std::vector<std::string> SensorHistoryCard::texts() const {
  std::vector<std::string> result;
  for (auto* label : findChildren<QLabel*>())
    if (!label->isHidden() && !label->text().isEmpty()) result.push_back(label->text().toStdString());
  return result;
}

void SensorHistoryCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
