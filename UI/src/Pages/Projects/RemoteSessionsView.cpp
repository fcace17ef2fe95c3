/*
 * Lists SSH sessions in a table of host, time open and forwards, kept current by polling.
 * ProjectsListTab does its work through the functions given to its constructor: read fetches
 * sessions by way of the runner and passes them to the model on the application's thread, and the
 * model's changed signal calls refresh. redraw and fillRow then turn the model's list into the
 * summary and the rows. tableHeight and fillRow both work out row heights and must agree.
 */
#include "UI/Pages/Projects/RemoteSessionsView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/RemoteSessionText.h"
#include "UI/Pages/Projects/RemoteSessionsModel.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace ombrelith::ui {

namespace {

// Forward lines shown before the rest are folded into "and N more". That extra line makes four at
// most, the 4 in the row height formula.
constexpr std::size_t sessionShownLines = 3;

QWidget* sessionsEmptyState() {
  auto* note = cardLabel(uiText("SSH sessions and tunnels open from this computer show here while they run, "
                                "with the ports they forward."),
                         Tokens::Typography::body(), true);
  return projectsTabEmptyState("server.rack", uiText("No SSH sessions open"), note);
}

QWidget* sessionHostCell(const core::RemoteSession& session) {
  auto* cell = new QWidget;
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(6, 4, 6, 4);
  column->setSpacing(2);
  column->addWidget(new ElidedLine(RemoteSessionText::sessionHostText(session), Tokens::Typography::headline(), false,
                                   Qt::ElideMiddle));
  column->addWidget(new ElidedLine(RemoteSessionText::sessionDetailText(session), Tokens::Typography::subheadline(),
                                   true, Qt::ElideRight));
  column->addStretch();
  return cell;
}

QWidget* sessionForwardsCell(const core::RemoteSession& session) {
  auto* cell = new QWidget;
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(6, 4, 6, 4);
  column->setSpacing(0);
  const auto lines = RemoteSessionText::forwardLines(session);
  if (lines.empty()) {
    column->addWidget(cardLabel("\u2013", Tokens::Typography::subheadline(), true));
  } else {
    // With five lines, three are shown and the label says "and 2 more"; with exactly three there's
    // no label. The tooltip gets all the lines in either case.
    const bool cut = lines.size() > sessionShownLines;
    const std::size_t shown = cut ? sessionShownLines : lines.size();
    std::string all;
    for (std::size_t index = 0; index < lines.size(); ++index) {
      if (index < shown)
        column->addWidget(
            new ElidedLine(lines[index], Tokens::Typography::subheadlineMonospaced(), false, Qt::ElideMiddle));
      all += (index ? "\n" : "") + lines[index];
    }
    if (cut)
      column->addWidget(cardLabel(uiText("and %lld more", static_cast<std::int64_t>(lines.size() - shown)),
                                  Tokens::Typography::subheadline(), true));
    cell->setToolTip(plainToolTip(all));
  }
  column->addStretch();
  return cell;
}

}  // namespace

// Adds a fixed 42 to the height of each row. A row takes 18 for each line, up to four, plus 10,
// and never less than 43. One session with a single line and one with six give 42 + 43 + 82 = 167.
int RemoteSessionsView::tableHeight(const std::vector<core::RemoteSession>& sessions) {
  int height = 30 + 12;
  for (const auto& session : sessions) {
    const auto lines = static_cast<int>(RemoteSessionText::forwardLines(session).size());
    height += std::max(18 * std::min(lines, 4) + 10, 43);
  }
  return height;
}

// The base class is constructed before model_, runner_, timer_ and now_, so the functions passed
// to it may use those members only later. That's why start() is called in the body, once they are
// all set.
RemoteSessionsView::RemoteSessionsView(std::shared_ptr<RemoteSessionsModel> model, Runner runner, Timer timer,
                                       QWidget* parent)
    : ProjectsListTab(
          {.name = QStringLiteral("remoteSessionsView"),
           .tableName = QStringLiteral("remoteSessionsTable"),
           .heading = Heading::note,
           .note = uiText("From each ssh's arguments and its listening ports. A forward set in ~/.ssh/config shows "
                          "only as the port it listens on: where it goes can't be seen, and a remote one can't be "
                          "seen at all."),
           .empty = sessionsEmptyState,
           .columns = {{uiText("Host"), 220}, {uiText("Open"), 64}, {uiText("Forwards")}},
           .height = [this](int) { return tableHeight(model_->sessions()); },
           .now = [this] { return now_(); },
           .redraw = [this](core::Date) { return redraw(); },
           .fillRow = [this](QTableWidget& table, int row, core::Date now) { fillRow(table, row, now); },
           .read =
               [this](std::function<bool()> current, std::function<void()> next) {
                 // With no model or no source the read ends here and next isn't called.
                 if (!model_ || !model_->source()) return;
                 auto source = model_->source();
                 // Held weakly, so a read still under way doesn't keep the model alive. The
                 // closure given to the runner doesn't capture the view either.
                 std::weak_ptr<RemoteSessionsModel> held = model_;
                 runner_([source, held, current = std::move(current), next = std::move(next)] {
                   auto sessions = source->sessions();
                   QMetaObject::invokeMethod(
                       QCoreApplication::instance(),
                       [held, current, next, sessions = std::move(sessions)]() mutable {
                         // A finished read updates the model even when current() says no;
                         // current() decides only whether next runs. Queuing the call on the
                         // application object brings both onto its thread, whichever thread the
                         // runner used.
                         if (auto model = held.lock()) model->setSessions(std::move(sessions));
                         if (current()) next();
                       },
                       Qt::QueuedConnection);
                 });
               },
           .interval = pollInterval,
           .timer = [this](core::Duration delay, std::function<void()> fire) { timer_(delay, std::move(fire)); }},
          parent),
      model_(std::move(model)),
      runner_(std::move(runner)),
      timer_(std::move(timer)),
      now_([] { return core::ReferenceClock::now(); }) {
  start();
  if (model_) connect(model_.get(), &RemoteSessionsModel::changed, this, &RemoteSessionsView::refresh);
}

// Tells three states apart: not yet read (waiting), read but empty (neither waiting nor listing,
// which leaves the empty state), and read with sessions (listing). A missing model counts as not
// yet read.
ProjectsListTab::Shown RemoteSessionsView::redraw() {
  const bool loaded = model_ && model_->isLoaded();
  // Static, so the reference below has something to refer to when there's no model.
  static const std::vector<core::RemoteSession> none;
  const auto& sessions = model_ ? model_->sessions() : none;
  summaryLabel()->setText(QString::fromStdString(RemoteSessionText::summary(sessions, loaded)));
  const bool listing = loaded && !sessions.empty();
  return {.waiting = !loaded, .listing = listing, .rows = listing ? static_cast<int>(sessions.size()) : 0};
}

// The row is used directly as an index into the model's sessions, so it must lie within the count
// redraw returned for the same list.
void RemoteSessionsView::fillRow(QTableWidget& table, int row, core::Date now) {
  const auto& session = model_->sessions()[static_cast<std::size_t>(row)];
  const auto lines = static_cast<int>(RemoteSessionText::forwardLines(session).size());
  // Same formula as in tableHeight; changing one alone would make the table too tall or too short
  // for its rows.
  table.setRowHeight(row, std::max(18 * std::min(lines, 4) + 10, 43));
  table.setCellWidget(row, 0, sessionHostCell(session));
  std::string open = "\u2013";
  if (session.startedAt) {
    // A start time later than now counts as 0 seconds, and the upper bound keeps the value limited
    // before it's cast to core::Duration.
    const double seconds = std::clamp((now - *session.startedAt).count(), 0.0, 1e9);
    open =
        core::Formatters::duration(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)));
  }
  auto* item = new QTableWidgetItem(QString::fromStdString(open));
  item->setFont(cardDigitsFont(Tokens::Typography::body()));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (!session.startedAt) item->setForeground(Tokens::Colors::secondaryLabel(desktopColorScheme()));
  table.setItem(row, 1, item);
  // The table takes ownership of cell widgets and items, and replaces those a row had before.
  table.setCellWidget(row, 2, sessionForwardsCell(session));
}

}  // namespace ombrelith::ui
