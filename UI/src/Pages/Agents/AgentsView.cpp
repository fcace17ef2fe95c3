/*
 * Lists the running agent sessions in a table with a stop button on each row, above a card with
 * the week's agent time. The model's two signals lead to refresh(), which rebuilds the rows from
 * scratch; between those, a one-second timer lets updateRunning() rewrite only the running times.
 * Showing and hiding the view goes through setCounted(), so the model polls its source only while
 * a view is counted. A stop button passes its session to the model along with the confirmation
 * flow, and the outcome comes back as a toast.
 */
#include "UI/Pages/Agents/AgentsView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "Shared/Projects/RowSizedTable.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Agents/AgentWeekCard.h"
#include "UI/Pages/Agents/AgentsModel.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace ombrelith::ui {

namespace {

// The order must match the header labels given in the constructor, and the number of names the
// column count of 8.
enum AgentTableColumn { agentCellColumn, agentProjectColumn, agentInColumn, agentCpuColumn, agentMemoryColumn, agentProcessesColumn, agentRunningColumn,
                   agentStopColumn };

QTableWidgetItem* agentsFigure(const std::string& text) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFont(cardDigitsFont(Tokens::Typography::body()));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

std::string agentRunningText(core::Date startedAt, core::Date now) {
  // A start that lies after now counts as zero instead of a negative time.
  const double seconds = std::max(0.0, (now - startedAt).count());
  return core::Formatters::duration(
      std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace

AgentsView::AgentsView(const AgentsServices& services, QWidget* parent)
    : QWidget(parent),
      model_(services.agents),
      confirmedAction_(services.confirmedAction),
      services_(services.pages),
      now_([] { return core::ReferenceClock::now(); }) {
  setObjectName(QStringLiteral("agentsView"));
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  summary_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
  column->addWidget(summary_);

  // refresh() casts table_ back to this type without a check, so the two must change together.
  table_ = new RowSizedTable<QTableWidget>;
  table_->setObjectName(QStringLiteral("agentsTable"));
  table_->setColumnCount(8);
  // Agents table: the app an agent runs in / how long a session has run.
  table_->setHorizontalHeaderLabels(
      {QString::fromStdString(uiText("Agent")), QString::fromStdString(uiText("Project")),
       QString::fromStdString(uiText("In")), QString::fromStdString(uiText("CPU")),
       QString::fromStdString(uiText("Memory")), QString::fromStdString(uiText("Processes")),
       QString::fromStdString(uiText("Running")), QString()});
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setFixedHeight(30);
  table_->horizontalHeader()->setSectionResizeMode(agentCellColumn, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(agentProjectColumn, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(agentInColumn, QHeaderView::Stretch);
  // The fixed columns take 60 + 84 + 70 + 70 + 64 = 348 pixels; the three stretched ones share
  // what is left.
  table_->setColumnWidth(agentCpuColumn, 60);
  table_->setColumnWidth(agentMemoryColumn, 84);
  table_->setColumnWidth(agentProcessesColumn, 70);
  table_->setColumnWidth(agentRunningColumn, 70);
  table_->setColumnWidth(agentStopColumn, 64);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  styleProjectsTable(*table_);
  column->addWidget(table_);

  auto* note = cardLabel(uiText("Claude Code, Codex, Gemini CLI, Aider and other coding agents show up here while they "
                                "run, with everything they start."),
                         Tokens::Typography::body(), true);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignCenter);
  empty_ = projectsTabEmptyState("sparkles", uiText("No AI agents running"), note);
  column->addWidget(empty_, 1);

  week_ = new AgentWeekCard(services_, false);
  column->addWidget(week_);
  column->addStretch();

  running_ = new QTimer(this);
  running_->setInterval(1000);
  connect(running_, &QTimer::timeout, this, &AgentsView::updateRunning);
  connect(&model_, &AgentsModel::sessionsChanged, this, &AgentsView::refresh);
  connect(&model_, &AgentsModel::scannedChanged, this, &AgentsView::refresh);
  // Fills the view from what the model already holds, as no signal comes for sessions read before
  // the connections were made.
  refresh();
}

// A view deleted while visible gets no hideEvent() of this class, because the base destructor runs
// after this part is gone. Without the call the model would keep counting it and go on polling.
// The model has to outlive the view.
AgentsView::~AgentsView() { setCounted(false); }

void AgentsView::refresh() {
  const auto& sessions = model_.sessions();
  summary_->setText(QString::fromStdString(AgentsModel::subtitle(sessions, model_.hasScanned())));
  // Until the first scan ends the table shows, even with no rows, so that "No AI agents running"
  // appears only once a scan has found none.
  const bool listing = !model_.hasScanned() || !sessions.empty();
  table_->setVisible(listing);
  empty_->setVisible(!listing);

  const auto now = now_();
  const auto scheme = desktopColorScheme();
  table_->clearContents();
  table_->setRowCount(static_cast<int>(sessions.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const auto& session = sessions[static_cast<std::size_t>(row)];
    const bool twoLines = !session.busiestChildren.empty();
    // Must be the same 43 and 26 that AgentsModel::tableHeight() adds up, or the wanted height
    // will not fit the rows.
    table_->setRowHeight(row, twoLines ? 43 : 26);

    auto* agent = new QWidget;
    auto* lines = new QVBoxLayout(agent);
    lines->setContentsMargins(6, 2, 6, 2);
    lines->setSpacing(2);
    lines->addWidget(new ElidedLine(session.agent, Tokens::Typography::body(), false, Qt::ElideRight));
    if (twoLines) {
      std::string children;
      for (const auto& child : session.busiestChildren) children += (children.empty() ? "" : ", ") + child;
      lines->addWidget(new ElidedLine(children, Tokens::Typography::subheadline(), true, Qt::ElideRight));
    }
    table_->setCellWidget(row, agentCellColumn, agent);

    auto* project = new QTableWidgetItem(QString::fromStdString(session.project ? *session.project : "\u2014"));
    project->setToolTip(session.directory ? plainToolTip(*session.directory) : QString());
    table_->setItem(row, agentProjectColumn, project);
    auto* host = new QTableWidgetItem(QString::fromStdString(session.host ? *session.host : "\u2014"));
    host->setForeground(Tokens::Colors::secondaryLabel(scheme));
    table_->setItem(row, agentInColumn, host);
    table_->setItem(row, agentCpuColumn, agentsFigure(core::Formatters::percent(session.cpuPercent, 1)));
    table_->setItem(row, agentMemoryColumn,
                    agentsFigure(core::Formatters::memory(static_cast<double>(session.memoryBytes))));
    table_->setItem(row, agentProcessesColumn, agentsFigure(core::Formatters::number(static_cast<double>(session.processCount), 0)));
    auto* running = agentsFigure(agentRunningText(session.startedAt, now));
    running->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This cell is left-aligned with a leading space, and updateRunning() has to add the same
    // space, or the text would shift at the first tick.
    running->setText(QStringLiteral(" ") + running->text());
    table_->setItem(row, agentRunningColumn, running);

    auto* cell = new QWidget;
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(4, 0, 4, 0);
    auto* stop = new QPushButton(QString::fromStdString(uiText("Stop\u2026")));
    stop->setObjectName(QStringLiteral("stopAgent"));
    // The session is captured by value, so the click does not rely on the model's list. The toast
    // holds the services and not the view, since the stop may end after the view has gone.
    connect(stop, &QPushButton::clicked, this, [this, session] {
      model_.requestStop(session, confirmedAction_, [services = &services_](const std::string& text) {
        services->showToast(text);
      });
    });
    line->addWidget(stop);
    table_->setCellWidget(row, agentStopColumn, cell);
  }
  // Sized to its rows; it may give up height down to 120 points when the
  // page is short of room.
  static_cast<RowSizedTable<QTableWidget>*>(table_)->setWantedHeight(AgentsModel::tableHeight(sessions));
  // A read can land after the view was hidden; the check keeps it from starting the timer again.
  // start() on a running timer begins a new second.
  if (isVisible() && model_.hasScanned())
    running_->start();
  else
    running_->stop();
}

void AgentsView::updateRunning() {
  const auto& sessions = model_.sessions();
  const auto now = now_();
  // Bounded by both the table and the sessions, so a difference between them cannot run past the
  // end of either.
  for (int row = 0; row < table_->rowCount() && row < static_cast<int>(sessions.size()); ++row)
    if (auto* item = table_->item(row, agentRunningColumn))
      item->setText(QStringLiteral(" ") +
                    QString::fromStdString(agentRunningText(sessions[static_cast<std::size_t>(row)].startedAt, now)));
}

// Calls the model only on a change, so a repeated show event, or a hide followed by the
// destructor, moves its count by one at most.
void AgentsView::setCounted(bool counted) {
  if (counted == counted_) return;
  counted_ = counted;
  if (counted)
    model_.viewAppeared();
  else
    model_.viewDisappeared();
}

void AgentsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setCounted(true);
  running_->start();
}

void AgentsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  setCounted(false);
  running_->stop();
}

void AgentsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A height of 0 does not count as compact.
  week_->setCompact(height() > 0 && height() < compactBelow);
}

}  // namespace ombrelith::ui
