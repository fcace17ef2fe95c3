/*
 * Finds the times the computer was slow in recorded history and shows them as a column of rows.
 * The search reads processor, memory pressure and heat series, fine ones for the last day and,
 * where the store has daily history, coarser ones for the six days before, then attaches the
 * busiest apps to each spell picked from them. The section takes that finished list and builds its
 * rows once, in its constructor, with small helpers that word the cause, the time and any further
 * causes. A click on an app's button goes out through the callback the section was given.
 */
#include "UI/Shared/History/EarlierSlowdowns.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "Core/Foundation/Formatters.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {

// A series that can't be read comes back empty, so the search still runs on the other two.
std::vector<core::SeriesPoint> slowdownRange(core::HistoryStore& store, core::Metric metric) {
  auto points = store.series(metric, std::nullopt, core::HistoryRange::h24);
  return points ? std::move(*points) : std::vector<core::SeriesPoint>{};
}

std::vector<core::SeriesPoint> slowdownSpan(core::DailyHistoryStore& store, core::Metric metric, core::Date from,
                                            core::Date to) {
  auto points = store.series(metric, std::nullopt, from, to);
  return points ? std::move(*points) : std::vector<core::SeriesPoint>{};
}

// The first cause leads: it picks the row's icon and title and the metric its apps are ranked by.
// A spell without causes counts as a processor one, which also keeps front() from being called on
// an empty list.
core::SlowSpell::Cause slowdownFirst(const core::SlowSpell& spell) {
  return spell.causes.empty() ? core::SlowSpell::Cause::cpu : spell.causes.front();
}

// A row's plate: the window colour a step up, with rounded corners.
class SlowdownRow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, Tokens::Colors::cardBackground(desktopColorScheme()));
  }
};

}  // namespace

std::vector<EarlierSlowdown> EarlierSlowdown::recent(core::HistoryStore& store, core::Date now) {
  using M = core::Metric;
  const auto minutes = core::SlowSpells::find(slowdownRange(store, M::cpu), slowdownRange(store, M::memoryPressure),
                                              slowdownRange(store, M::thermalPressure), 60);
  // The cast gives null for a store without daily history, and the short form below is used
  // instead.
  auto* daily = dynamic_cast<core::DailyHistoryStore*>(&store);
  std::vector<EarlierSlowdown> found;
  if (!daily) {
    // Without spans: the last four spells of the day, oldest first, no apps.
    const std::size_t first = minutes.size() > static_cast<std::size_t>(limit) ? minutes.size() - limit : 0;
    // With six spells and a limit of four, first is 2 and spells 2 to 5 are taken. With four or
    // fewer it is 0, as the size check keeps the unsigned subtraction from wrapping around.
    for (std::size_t i = first; i < minutes.size(); ++i) found.push_back({minutes[i], {}});
    return found;
  }
  // The coarse search runs from 604,800 seconds (7 days) ago to 86,400 seconds (1 day) ago. It
  // stops where the 24-hour search begins, so the same spell is not looked for twice.
  const core::Date from = now - std::chrono::seconds(604'800);
  const core::Date to = now - std::chrono::seconds(86'400);
  const auto quarters =
      core::SlowSpells::find(slowdownSpan(*daily, M::cpu, from, to), slowdownSpan(*daily, M::memoryPressure, from, to),
                             slowdownSpan(*daily, M::thermalPressure, from, to), 900);
  for (const auto& spell : core::SlowSpells::recent(minutes, quarters, limit)) {
    // Apps are ranked by memory when memory leads the spell; processor and heat spells both rank
    // them by processor use.
    const auto metric = slowdownFirst(spell) == core::SlowSpell::Cause::memory ? M::memory : M::cpu;
    EarlierSlowdown slowdown{spell, {}};
    // The apps are those of the spell's own start and end. If they can't be read, the spell is
    // still listed, without buttons.
    if (auto apps = daily->topApps(metric, spell.start, spell.end, appsPerSpell))
      for (const auto& app : *apps) slowdown.apps.push_back(app.app);
    found.push_back(std::move(slowdown));
  }
  return found;
}

std::string title(core::SlowSpell::Cause cause) {
  switch (cause) {
    case core::SlowSpell::Cause::cpu:
      return uiText("Processor near full");
    case core::SlowSpell::Cause::memory:
      return uiText("Memory ran short");
    case core::SlowSpell::Cause::heat:
      return uiText("Slowed down to stay cool");
  }
  return {};
}

// These wordings go inside the "Also:" sentence. They are separate texts, not title() in lower
// case: heat reads "throttled for heat" here and "Slowed down to stay cool" there.
std::string lowerTitle(core::SlowSpell::Cause cause) {
  switch (cause) {
    case core::SlowSpell::Cause::cpu:
      return uiText("processor near full");
    case core::SlowSpell::Cause::memory:
      return uiText("memory ran short");
    case core::SlowSpell::Cause::heat:
      return uiText("throttled for heat");
  }
  return {};
}

std::string_view symbol(core::SlowSpell::Cause cause) {
  switch (cause) {
    case core::SlowSpell::Cause::cpu:
      return "cpu";
    case core::SlowSpell::Cause::memory:
      return "memorychip";
    case core::SlowSpell::Cause::heat:
      return "thermometer.high";
  }
  // A cause without a case still gets a drawable symbol, whereas the two title functions return
  // empty text.
  return "cpu";
}

std::string EarlierSlowdownsSection::whenText(const core::SlowSpell& spell, core::Date now,
                                              const core::LocalCalendar& calendar) {
  const auto times = HistoryDates::interval(spell.start, spell.end, calendar, u"jm");
  // Both times are cut to the start of their day, so the label follows the calendar and not the
  // hours passed: at 00:10, a spell that began at 23:50 is "Yesterday".
  const core::Date today = calendar.startOfDay(now);
  const core::Date day = calendar.startOfDay(spell.start);
  std::string when;
  // The start alone decides the day, also for a spell that runs past midnight. The order matters
  // for a spell almost 7 days old: it has today's weekday, but is named by weekday while today's
  // spells say "Today".
  if (day == today)
    when = uiText("Today, %@", times);
  else if (day == calendar.addingDays(today, -1))
    when = uiText("Yesterday, %@", times);
  else
    when = uiText("%@, %@", HistoryDates::weekdayName(calendar.parts(spell.start).weekday, true), times);
  // The cast drops any fraction of a second, so 754.9 is shown as 754 seconds would be.
  return when + " · " + core::Formatters::duration(std::chrono::seconds(static_cast<std::int64_t>(spell.duration())));
}

std::string EarlierSlowdownsSection::alsoText(const core::SlowSpell& spell) {
  if (spell.causes.size() < 2) return {};
  std::vector<std::string> others;
  // Starts at 1 because the first cause is already the row's title.
  for (std::size_t i = 1; i < spell.causes.size(); ++i) others.push_back(lowerTitle(spell.causes[i]));
  return uiText("Also: %@", core::Formatters::andList(others));
}

// The day labels are worked out here from `now` and don't change while the section is open.
// showHistory must hold a function, since the app buttons call it directly.
EarlierSlowdownsSection::EarlierSlowdownsSection(std::vector<EarlierSlowdown> slowdowns,
                                                 std::function<void(const core::AppIdentity&)> showHistory,
                                                 core::LocalCalendar calendar, core::Date now, QWidget* parent)
    : QWidget(parent), slowdowns_(std::move(slowdowns)), showHistory_(std::move(showHistory)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  header->addWidget(cardLabel(uiText("Slowdowns in the last 7 days"), Tokens::Typography::headline(), false));
  auto* note = cardLabel(uiText("Times your computer struggled, from History, with the apps busiest then."),
                         Tokens::Typography::subheadline(), true);
  note->setWordWrap(true);
  header->addWidget(note);
  column->addLayout(header);
  const auto scheme = desktopColorScheme();
  // Reads the member: the parameter was moved from in the initialiser list and must not be used
  // here.
  for (const auto& slowdown : slowdowns_) {
    auto* row = new SlowdownRow;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    const auto cause = slowdownFirst(slowdown.spell);
    auto* icon = new QLabel;
    QPixmap pixmap(QSize(20, 20));
    // A new pixmap has undefined content, so it is cleared before the symbol is painted.
    pixmap.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is handed to the label.
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      Symbols::paint(painter, symbol(cause), QRectF(0, 0, 20, 20), Tokens::Colors::secondaryLabel(scheme));
    }
    icon->setPixmap(pixmap);
    icon->setFixedWidth(32);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    markDecorative(icon);  // the title beside it names the cause
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(cardLabel(title(cause), Tokens::Typography::headline(), false));
    text->addWidget(cardLabel(whenText(slowdown.spell, now, calendar), Tokens::Typography::body(), true));
    if (const auto also = alsoText(slowdown.spell); !also.empty())
      text->addWidget(cardLabel(also, Tokens::Typography::body(), true));
    if (!slowdown.apps.empty()) {
      auto* buttons = new QHBoxLayout;
      buttons->setSpacing(8);
      for (const auto& app : slowdown.apps) {
        auto* button = new QPushButton(AppIconView::icon(app, 16), QString::fromStdString(app.name));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(plainToolTip(uiText("Show %@’s history", app.name)));
        // The app is captured by value, so the click does not depend on the loop's reference.
        connect(button, &QPushButton::clicked, this, [this, app] { showHistory_(app); });
        buttons->addWidget(button);
      }
      buttons->addStretch();
      text->addLayout(buttons);
    }
    line->addLayout(text, 1);
    column->addWidget(row);
  }
}

}  // namespace ombrelith::ui
