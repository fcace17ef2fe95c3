/*
 * Shows how many notifications each app sent over a history range and at which hours they came. A
 * visible card asks the model to catch up, then reads the store off the interface thread and
 * repeats that read after a delay; refresh() rebuilds the widgets from the last result. Two
 * counters guard the callbacks: cycle_ retires waiting reloads, and loads_ retires reads overtaken
 * by a newer one. The texts come from free functions that need no widget.
 */
#include "UI/Shared/Security/NotificationsCard.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "Platform/DesktopEntries.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Security/NotificationsModel.h"

namespace ombrelith::ui {

namespace NotificationsTexts {

namespace {

std::optional<std::filesystem::path> notificationDesktopFile(const std::string& id) {
  // The folders are taken from the environment once, at the first call; later changes to the
  // environment are not seen.
  static const auto folders = platform::dataFoldersFromEnvironment();
  return platform::findDesktopFile(id, folders);
}

}  // namespace

// The lookup gives nothing when the entry is missing, unreadable or without a name, which lets
// displayName() go on to its last resort, the raw id.
DesktopName desktopEntryNames() {
  return [](const std::string& id) -> std::optional<std::string> {
    const auto file = notificationDesktopFile(id);
    if (!file) return std::nullopt;
    const auto entry = platform::readDesktopEntry(*file);
    if (!entry || !entry->name || entry->name->empty()) return std::nullopt;
    return entry->name;
  };
}

std::string displayName(const std::string& app, const DesktopName& desktopName) {
  // Notifications card: notifications from websites, kept together.
  if (app == core::NotificationEvent::website) return uiText("Websites");
  // The prefix is six characters long, so "other:Backup" shows as "Backup", with no desktop entry
  // looked up.
  if (app.starts_with("other:")) return app.substr(6);
  if (desktopName)
    if (auto name = desktopName(app)) return *name;
  return app;
}

// The key is the path of the app's desktop file. Websites, ids with the "other:" prefix and apps
// without a desktop file all share the key "other".
core::AppIdentity iconIdentity(const std::string& app, const std::string& name) {
  std::string key = "other";
  if (app != core::NotificationEvent::website && !app.starts_with("other:"))
    if (auto file = notificationDesktopFile(app)) key = file->string();
  return {app, name, app, std::move(key), core::AppIdentity::Kind::app};
}

// Builds a date at the given hour of today, only so the formatter can word it. The skeleton "j"
// asks for the hour in the locale's own form, so 18 may read as 18 or as 6 PM. Hours outside the
// day are clamped: 24 becomes 23 and -1 becomes 0.
std::string hourLabel(int hour, core::Date now, const core::LocalCalendar& calendar) {
  const auto today = calendar.parts(now);
  return HistoryDates::skeleton(calendar.date(today.year, today.month, today.day, std::clamp(hour, 0, 23)), calendar,
                                u"j");
}

std::string header(std::int64_t total, core::HistoryRange range) {
  // Notifications card: how many over the history range.
  return uiText("%@ notifications · %@", core::Formatters::number(static_cast<double>(total), 0), core::label(range));
}

std::string accessibleRow(const std::string& title, std::int64_t count, const std::string& busiestHour) {
  // Notifications card: the screen reader's text for an app's row.
  return uiText("%@, %@ notifications, most often around %@", title,
                core::Formatters::number(static_cast<double>(count), 0), busiestHour);
}

std::string unreadableNotice() {
  return uiText("Ombrelith can't read notifications from %@ right now, so new ones aren't being counted.",
                core::systemName());
}

std::string emptyText() { return uiText("No notifications recorded in this range."); }

std::string footer(const std::optional<core::Date>& since, const core::LocalCalendar& calendar) {
  const std::string explanation =
      uiText("What each app sent, even if its alerts are turned off in Settings. Updates and removals don't count. "
             "Only the app and the time are kept, never what a notification said.");
  if (!since) return explanation;
  return uiText("Recorded since %@.", HistoryDates::abbreviatedDate(*since, calendar)) + " " + explanation;
}

// Keeps the first rowLimit rows in the order apps() returns them. The header's total is taken from
// the events instead, so the rows shown may add up to less than it.
std::vector<core::NotificationStats::AppRow> rows(const std::vector<core::NotificationEvent>& events,
                                                  const core::LocalCalendar& calendar) {
  auto all = core::NotificationStats::apps(events, calendar);
  if (all.size() > rowLimit) all.resize(rowLimit);
  return all;
}

}  // namespace NotificationsTexts

namespace {

// When one app's notifications arrive over the day: 24 cells, the busier
// the stronger the accent, a faint cell for an hour without any.
class HourStrip : public QWidget {
 public:
  explicit HourStrip(std::vector<std::int64_t> hours) : hours_(std::move(hours)) {
    markDecorative(this);  // the row's name tells the busiest hour
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // An empty list has no maximum to read, and a maximum below 1 would spoil the division further
    // down; in both cases the strip stays blank.
    if (hours_.empty()) return;
    const auto most = *std::max_element(hours_.begin(), hours_.end());
    if (most < 1) return;
    QPainter painter(this);
    const auto scheme = desktopColorScheme();
    // Each cell gives up one point as the gap to the next but stays at least one wide: a strip 240
    // wide has 24 slots of 10 with cells of 9.
    const double slot = static_cast<double>(width()) / static_cast<double>(hours_.size());
    for (std::size_t i = 0; i < hours_.size(); ++i) {
      const QRectF cell(static_cast<double>(i) * slot, 0, std::max(slot - 1, 1.0), height());
      QColor color = hours_[i] > 0 ? Tokens::Colors::accent(scheme) : Tokens::Colors::secondaryLabel(scheme);
      // The busiest hour is fully opaque. With a maximum of 8, an hour with 2 gets 0.25 + 0.75 × 2
      // / 8 = 0.4375, and the 0.25 keeps even a single notification clear of the empty cell's
      // 0.08.
      color.setAlphaF(hours_[i] > 0 ? 0.25 + 0.75 * static_cast<double>(hours_[i]) / static_cast<double>(most) : 0.08);
      painter.fillRect(cell, color);
    }
  }

 private:
  std::vector<std::int64_t> hours_;
};

// The labels of hours 0, 6, 12 and 18, each starting at its share of the width.
class HourAxis : public QWidget {
 public:
  explicit HourAxis(std::vector<std::string> labels) : labels_(std::move(labels)) {
    // each row names its busiest hour.
    markDecorative(this);
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Tokens::Typography::caption2());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Tokens::Colors::secondaryLabel(desktopColorScheme()));
    painter.setFont(font());
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      // Label i stands for hour i × 6: at a width of 240, label 2 starts at 240 × 12 / 24 = 120,
      // the point where an HourStrip of that width starts its cell for hour 12.
      const double x = width() * static_cast<double>(i * 6) / 24.0;
      painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(labels_[i]));
    }
  }

 private:
  std::vector<std::string> labels_;
};

// The name column: a long name ends in an ellipsis inside its 180 points,
// the whole name in its tooltip, so the column asks for no more than that.
class NameColumn : public CardElidedLabel {
 public:
  // Hides QWidget::width() inside this class, so the width used below is this constant and not the
  // label's current size.
  static constexpr int width = 180;
  explicit NameColumn(const std::string& text)
      : CardElidedLabel(text, Tokens::Typography::body(), false, Qt::ElideRight) {
    setFixedWidth(width);
  }
  QSize sizeHint() const override {
    QSize size = CardElidedLabel::sizeHint();
    size.setWidth(std::min(size.width(), width));
    return size;
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
};

QLabel* notificationsWrapped(const std::string& text, bool secondary) {
  auto* label = cardLabel(text, Tokens::Typography::subheadline(), secondary);
  label->setWordWrap(true);
  return label;
}

}  // namespace

NotificationsCard::NotificationsCard(NotificationsModel& model, std::shared_ptr<core::NotificationHistoryStore> store,
                                     core::HistoryRange range, PageServices& services, QWidget* parent)
    : QWidget(parent),
      model_(model),
      store_(std::move(store)),
      range_(range),
      services_(services),
      clock_([] { return core::ReferenceClock::now(); }),
      calendar_(core::LocalCalendar::current()),
      delay_([](double seconds, std::function<void()> work) {
        // The timer's callback does no work itself. It posts the work to the application object,
        // so that it runs on the thread that object lives in, where widgets may be touched.
        platform::ContinuousTimer::shared().after(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)), [work = std::move(work)] {
          QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
        });
      }),
      desktopName_(NotificationsTexts::desktopEntryNames()) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(0);
  // A layout of its own, so refresh() can empty it without touching the card's margins.
  body_ = new QVBoxLayout;
  body_->setSpacing(8);
  column->addLayout(body_);
  connect(&model_, &NotificationsModel::unreadableChanged, this, &NotificationsCard::refresh);
  // A new history generation restarts the cycle at once.
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    // A hidden card does nothing here, as showEvent() starts a cycle when it comes back.
    if (isVisible()) start();
  });
  refresh();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &NotificationsCard::refresh);
}

void NotificationsCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  start();
}

// Only the cycle ends here. A read already under way still matches loads_, so its result is taken
// over and the hidden card is rebuilt.
void NotificationsCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++cycle_;  // the waiting reload finds itself outdated
}

void NotificationsCard::setRange(core::HistoryRange range) {
  if (range == range_) return;
  // A hidden card only remembers the range; the load that follows the next show reads it.
  range_ = range;
  // The old range's count must not stand under the new range's name.
  if (isVisible()) load();
}

// Opens a new cycle, which outdates any reload left from the one before, so two chains of reloads
// never run side by side. The load sits in the model's callback, which comes at once when no
// catch-up is due or none can start, and otherwise after the new events have been offered to the
// store.
void NotificationsCard::start() {
  const auto cycle = ++cycle_;
  QPointer<NotificationsCard> self(this);
  model_.catchUpIfDue(clock_(), store_, [self, cycle] {
    // By the time the model answers, the card may be gone, hidden, or already in a later cycle.
    if (!self || cycle != self->cycle_) return;
    self->load();
    self->scheduleReload(cycle);
  });
}

// Each run books the next one under the same cycle number, so the chain ends by itself once
// start() or hideEvent() has moved cycle_ on. These reloads only read the store; they do not ask
// the model for a catch-up.
void NotificationsCard::scheduleReload(std::uint64_t cycle) {
  QPointer<NotificationsCard> self(this);
  delay_(NotificationsTexts::reloadSeconds, [self, cycle] {
    if (!self || cycle != self->cycle_) return;
    self->load();
    self->scheduleReload(cycle);
  });
}

void NotificationsCard::load() {
  struct Read {
    std::vector<core::NotificationEvent> events;
    std::optional<core::Date> since;
  };
  const auto now = clock_();
  const auto from = now - std::chrono::duration_cast<core::ReferenceClock::duration>(core::duration(range_));
  const auto pass = ++loads_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = store_, from, now] {
        // Works only on its captured copies, never on the card's members, because it runs off the
        // interface thread. Its share in the store keeps the store alive until the read is over.
        Read read;
        if (!store) return read;
        // A failed read counts as no notifications and no start.
        if (auto events = store->events(from, now)) read.events = std::move(*events);
        // Two tests, because the read can fail, or succeed and find no span.
        if (auto span = store->recordedSpan(); span && *span) read.since = (*span)->first;
        return read;
      },
      [this, pass](Read read) {
        // Loads can overlap when the range changes during a read. If load 4 is still reading when
        // load 5 starts, the answer of 4 finds loads_ at 5 and is dropped, whichever finishes
        // first.
        if (pass != loads_) return;
        total_ = static_cast<std::int64_t>(read.events.size());
        rows_ = NotificationsTexts::rows(read.events, calendar_);
        since_ = read.since;
        loaded_ = true;
        refresh();
      });
}

// Rebuilds the content from the stored state alone, so a change of appearance or readability needs
// no new read. The notice stands above the rows and does not replace them, as what was counted
// earlier still holds.
void NotificationsCard::refresh() {
  discardLayoutItems(*body_);
  const auto scheme = desktopColorScheme();
  if (model_.unreadable()) {
    auto* notice = notificationsWrapped(NotificationsTexts::unreadableNotice(), false);
    QPalette palette = notice->palette();
    palette.setColor(QPalette::WindowText, Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
    notice->setPalette(palette);
    body_->addWidget(notice);
  }
  if (!rows_.empty()) {
    const auto now = clock_();
    body_->addWidget(cardLabel(NotificationsTexts::header(total_, range_),
                               cardDigitsFont(Tokens::Typography::subheadline()), true));
    auto* axis = new QHBoxLayout;
    axis->setSpacing(8);
    axis->addSpacing(204 - 8);  // the icon, its spacing and the name column
    std::vector<std::string> labels;
    // HourAxis places labels by their index, six hours apart, so this list has to start at 0 and
    // go on in steps of six.
    for (int hour : {0, 6, 12, 18}) labels.push_back(NotificationsTexts::hourLabel(hour, now, calendar_));
    auto* axisLabels = new HourAxis(std::move(labels));
    axisLabels->setAccessibleName(QString());
    axis->addWidget(axisLabels, 1);
    axis->addSpacing(50);
    body_->addLayout(axis);
    for (const auto& row : rows_) {
      const auto title = NotificationsTexts::displayName(row.app, desktopName_);
      const auto busiest = NotificationsTexts::hourLabel(row.busiestHour(), now, calendar_);
      // A widget for the whole line can carry one tool tip and one accessible name. Adding it to
      // body_ makes it a child of the card.
      auto* line = new QWidget;
      auto* layout = new QHBoxLayout(line);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(8);
      layout->addWidget(new AppIconView(NotificationsTexts::iconIdentity(row.app, title), 16));
      layout->addWidget(new NameColumn(title));
      layout->addWidget(new HourStrip(row.byHour), 1);
      auto* count = cardLabel(core::Formatters::number(static_cast<double>(row.count), 0),
                              cardDigitsFont(Tokens::Typography::body()), true);
      // The same width in every row keeps the strips equally wide, so an hour stands at the same
      // place from row to row.
      count->setFixedWidth(50);
      count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      layout->addWidget(count);
      // Notifications card: an app's busiest hour.
      line->setToolTip(plainToolTip(uiText("Most often around %@", busiest)));
      line->setAccessibleName(
          QString::fromStdString(NotificationsTexts::accessibleRow(title, row.count, busiest)));
      body_->addWidget(line);
    }
  } else if (loaded_) {
    // Said only once a load has finished; before that, empty rows mean that nothing has been read
    // yet.
    body_->addWidget(notificationsWrapped(NotificationsTexts::emptyText(), true));
  }
  body_->addWidget(notificationsWrapped(NotificationsTexts::footer(since_, calendar_), true));
}

// Collects what the card's labels say, as they stand after the last refresh(). The axis paints its
// hours itself and holds no labels, so they are missing here.
std::vector<std::string> NotificationsCard::texts() const {
  std::vector<std::string> result;
  // A widget just built is hidden until the show its layout queued for it
  // runs; only what is hidden on purpose (a part being discarded, and all it
  // holds) is left out.
  const auto discarded = [this](const QWidget* widget) {
    // The walk stops at the card, so a card that is hidden as a whole still reports its texts.
    for (; widget && widget != this; widget = widget->parentWidget())
      if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    return false;
  };
  for (auto* label : findChildren<QLabel*>()) {
    if (!discarded(label) && !label->text().isEmpty()) result.push_back(label->text().toStdString());
  }
  return result;
}

void NotificationsCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
