/*
 * Shows a week of agent time as a one-line summary, a chart by day and a table of totals. While
 * the card is visible, pass() repeats: it starts a load() and sets a timer for the next. load()
 * runs read() off the interface thread, apply() stores the figures, and refresh() redraws
 * everything from figures_, loaded_ and compact_. Two counters keep late work out: loop_ ends
 * superseded timer chains, and loads_ drops answers from a read that a newer one has overtaken.
 */
#include "UI/Pages/Agents/AgentWeekCard.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <set>

#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Stores.h"
#include "Core/Reports/WeeklyReport.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Day/WeekDaysChart.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Projects/ProjectsModel.h"

namespace ombrelith::ui {

// Touches no state of the card, so load() can call it off the interface thread. A failed store
// read counts as no usage, which the card shows like an empty week.
AgentWeekCard::Figures AgentWeekCard::read(core::AgentHistoryStore& store, core::Date now,
                                           const core::LocalCalendar& calendar) {
  const auto days = core::WeeklyReport::days(now, calendar);
  // 604800 seconds are seven days, the span used when the calendar yields no days.
  const core::Date from = days.empty() ? now - core::ReferenceClock::duration(604'800) : days.front().start;
  auto rows = store.agentUsage(from, now);
  const std::vector<core::AgentUsage> usage = rows ? std::move(*rows) : std::vector<core::AgentUsage>{};
  return {core::AgentWeek::byDay(usage, days), core::AgentWeek::totals(usage, calendar)};
}

std::string AgentWeekCard::summary(const Figures& figures) {
  if (figures.totals.empty()) return {};
  double seconds = 0;
  for (const auto& day : figures.days) seconds += day.seconds;
  const std::string total = core::Formatters::hoursAndMinutes(seconds, 2);
  // A set, so one project used by two agents counts once; entries with no project name are left
  // out. With none named, the line gives the time alone.
  std::set<std::string> projects;
  for (const auto& entry : figures.totals)
    if (!entry.project.empty()) projects.insert(entry.project);
  if (projects.size() == 1) return uiText("%@ of agent time, all in %@", total, *projects.begin());
  if (projects.size() > 1)
    return uiText("%@ of agent time across %lld projects", total, static_cast<std::int64_t>(projects.size()));
  return uiText("%@ of agent time", total);
}

// Keeps the order of totals and stops at shownTotals rows. Minutes become seconds for the
// formatter, so 90 minutes are passed as 5400.
std::vector<AgentWeekCard::Row> AgentWeekCard::rows(const std::vector<core::AgentWeek::Total>& totals) {
  std::vector<Row> out;
  for (std::size_t index = 0; index < totals.size() && index < shownTotals; ++index) {
    const auto& entry = totals[index];
    out.push_back({entry.agent, entry.project.empty() ? "\u2013" : entry.project,
                   core::Formatters::hoursAndMinutes(static_cast<double>(entry.minutes) * 60, 2),
                   core::Formatters::percent(entry.averageCPU(), 1),
                   core::Formatters::memory(static_cast<double>(entry.peakMemory))});
  }
  return out;
}

AgentWeekCard::AgentWeekCard(PageServices& services, bool compact, QWidget* parent)
    : QWidget(parent), services_(services), compact_(compact) {
  setObjectName(QStringLiteral("agentWeekCard"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  auto* column = new QVBoxLayout(this);
  const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(16);

  auto* title = new QHBoxLayout;
  title->setSpacing(8);
  // Agents tab: the last seven days of agent sessions.
  title->addWidget(cardLabel(uiText("This week"), Tokens::Typography::headline(), false), 0, Qt::AlignBaseline);
  summary_ = cardLabel({}, cardDigitsFont(Tokens::Typography::subheadline()), true);
  title->addWidget(summary_, 1, Qt::AlignBaseline);
  column->addLayout(title);

  empty_ = cardLabel(uiText("Agent sessions are recorded as they run: what each worked on, for how long, and what it "
                            "cost. Check back after one."),
                     Tokens::Typography::subheadline(), true);
  empty_->setWordWrap(true);
  {
    QPalette palette = empty_->palette();
    QColor tertiary = Tokens::Colors::secondaryLabel(desktopColorScheme());
    tertiary.setAlphaF(tertiary.alphaF() * 0.7);
    palette.setColor(QPalette::WindowText, tertiary);
    empty_->setPalette(palette);
  }
  column->addWidget(empty_);

  body_ = new QWidget;
  bodyLayout_ = new QBoxLayout(QBoxLayout::TopToBottom, body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  // Agents tab: chart of each day's agent time.
  chart_ = new WeekDaysChart({}, uiText("Agent time by day"),
                             Tokens::Colors::system(SystemColor::orange, desktopColorScheme()));
  bodyLayout_->addWidget(chart_, 0, Qt::AlignTop);
  table_ = new QWidget;
  grid_ = new QGridLayout(table_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(16);
  grid_->setVerticalSpacing(8);
  bodyLayout_->addWidget(table_, 1, Qt::AlignTop);
  column->addWidget(body_);

  // New history restarts the loop at once instead of waiting for the timer; the raised number
  // makes the pending timer's pass return. A hidden card skips this, as showEvent() reads anew.
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (isVisible()) pass(++loop_);
  });
  // Comes last, since refresh() uses the labels, chart, grid and layout made above.
  refresh();
}

void AgentWeekCard::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  refresh();
}

void AgentWeekCard::apply(Figures figures) {
  loaded_ = true;
  figures_ = std::move(figures);
  refresh();
}

void AgentWeekCard::load() {
  // The cast gives null both for a missing history and for one that is not an AgentHistoryStore.
  auto agentStore = std::dynamic_pointer_cast<core::AgentHistoryStore>(services_.history());
  if (!agentStore) {
    // No agent history: loaded, with whatever was shown before.
    loaded_ = true;
    refresh();
    return;
  }
  const auto pass = ++loads_;
  // The store is captured as a shared pointer, so it outlives the read even if the services switch
  // to another. If reads 4 and 5 overlap, loads_ is 5 and the answer of 4 is dropped, whichever
  // lands first.
  loadOffInterfaceThread(
      services_.runner(), this,
      [agentStore, now = core::ReferenceClock::now()] {
        return read(*agentStore, now, core::LocalCalendar::current());
      },
      [this, pass](Figures figures) {
        if (pass == loads_) apply(std::move(figures));
      });
}

void AgentWeekCard::refresh() {
  const std::string line = summary(figures_);
  summary_->setText(QString::fromStdString(line));
  summary_->setVisible(!line.empty());
  const bool hasTotals = !figures_.totals.empty();
  // Stays hidden until a load has ended, so the card does not claim an empty week while the first
  // read is under way. Compact mode leaves only the title line.
  empty_->setVisible(!compact_ && loaded_ && !hasTotals);
  body_->setVisible(!compact_ && hasTotals);
  chart_->setDays(figures_.days);

  // The grid is rebuilt each time: row 0 takes the headers, and the totals begin at row 1.
  discardLayoutItems(*grid_);
  const auto small = Tokens::Typography::subheadline();
  const auto digits = cardDigitsFont(Tokens::Typography::body());
  // Agents tab: column of time each agent ran / of the most memory a session held.
  const std::string headers[] = {uiText("Agent"), uiText("Project"), uiText("Time"), uiText("Processor"),
                                 uiText("Peak memory")};
  for (int column = 0; column < 5; ++column) {
    auto* header = cardLabel(headers[column], small, true);
    if (column >= 2) header->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid_->addWidget(header, 0, column);
  }
  int row = 1;
  for (const auto& entry : rows(figures_.totals)) {
    grid_->addWidget(new CardElidedLabel(entry.agent, Tokens::Typography::body(), false, Qt::ElideRight), row, 0);
    grid_->addWidget(new CardElidedLabel(entry.project, Tokens::Typography::body(), true, Qt::ElideRight), row, 1);
    int column = 2;
    for (const auto* figure : {&entry.time, &entry.processor, &entry.memory}) {
      auto* label = cardLabel(*figure, digits, false);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->addWidget(label, row, column++);
    }
    ++row;
  }
  grid_->setColumnStretch(0, 1);
  grid_->setColumnStretch(1, 1);
  placeParts();
  updateGeometry();
}

void AgentWeekCard::placeParts() {
  sideBySide_ = width() >= sideBySideWidth;
  if (sideBySide_) {
    bodyLayout_->setDirection(QBoxLayout::LeftToRight);
    bodyLayout_->setSpacing(32);
    chart_->setFixedWidth(360);
  } else {
    bodyLayout_->setDirection(QBoxLayout::TopToBottom);
    bodyLayout_->setSpacing(16);
    // setFixedWidth() set both limits to 360, so both have to be released, or the stacked chart
    // would stay that narrow.
    chart_->setMinimumWidth(0);
    chart_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void AgentWeekCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Acts only when the width crosses sideBySideWidth, so an ordinary resize leaves the layout
  // alone.
  if ((width() >= sideBySideWidth) != sideBySide_) placeParts();
}

void AgentWeekCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  pass(++loop_);
}

void AgentWeekCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // No timer is stopped here: the next pass finds its number outdated and returns without setting
  // another.
  ++loop_;
}

// loop is the number the chain began with. The next timer is set without waiting for the read, and
// the QPointer keeps a late timer from touching a deleted card.
void AgentWeekCard::pass(std::uint64_t loop) {
  if (loop != loop_) return;
  load();
  QPointer<AgentWeekCard> self(this);
  ProjectsModel::continuousTimer(reloadInterval, [self, loop] {
    if (self) self->pass(loop);
  });
}

void AgentWeekCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
