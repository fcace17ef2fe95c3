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
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "Pages/Projects/ProjectsTabParts.h"
#include "UI/Pages/Projects/ElidedLine.h"
#include "UI/Pages/Projects/ProjectsTable.h"
#include "UI/Pages/Projects/RemoteSessionText.h"
#include "UI/Pages/Projects/RemoteSessionsModel.h"

namespace ombrelith::ui {

namespace {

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
  column->addWidget(new ElidedLine(RemoteSessionText::sessionHostText(session), Tokens::Typography::headline(),
                                        false, Qt::ElideMiddle));
  column->addWidget(new ElidedLine(RemoteSessionText::sessionDetailText(session),
                                        Tokens::Typography::subheadline(), true, Qt::ElideRight));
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

int RemoteSessionsView::tableHeight(const std::vector<core::RemoteSession>& sessions) {
  int height = 30 + 12;
  for (const auto& session : sessions) {
    const auto lines = static_cast<int>(RemoteSessionText::forwardLines(session).size());
    height += std::max(18 * std::min(lines, 4) + 10, 43);
  }
  return height;
}

RemoteSessionsView::RemoteSessionsView(std::shared_ptr<RemoteSessionsModel> model, Runner runner, Timer timer,
                                       QWidget* parent)
    : QWidget(parent), model_(std::move(model)), runner_(std::move(runner)), timer_(std::move(timer)), now_([] {
        return core::ReferenceClock::now();
      }) {
  setObjectName(QStringLiteral("remoteSessionsView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  auto* header = new ProjectsTabHeaderCard;
  auto* headerColumn = new QVBoxLayout(header);
  const int pad = static_cast<int>(Tokens::CardStyle::padding());
  headerColumn->setContentsMargins(pad, pad, pad, pad);
  headerColumn->setSpacing(8);
  summary_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
  headerColumn->addWidget(summary_);
  auto* how = cardLabel(uiText("From each ssh's arguments and its listening ports. A forward set in ~/.ssh/config "
                               "shows only as the port it listens on: where it goes can't be seen, and a remote one "
                               "can't be seen at all."),
                        Tokens::Typography::subheadline(), true);
  how->setWordWrap(true);
  headerColumn->addWidget(how);
  column->addWidget(header);

  spinner_ = addProjectsTabBusyBar(*column);
  empty_ = sessionsEmptyState();
  column->addWidget(empty_, 1);

  table_ = new QTableWidget;
  table_->setObjectName(QStringLiteral("remoteSessionsTable"));
  table_->setColumnCount(3);
  table_->setHorizontalHeaderLabels({QString::fromStdString(uiText("Host")), QString::fromStdString(uiText("Open")),
                                     QString::fromStdString(uiText("Forwards"))});
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setFixedHeight(30);
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  table_->setColumnWidth(0, 220);
  table_->setColumnWidth(1, 64);
  table_->setAlternatingRowColors(true);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setShowGrid(false);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setWordWrap(false);
  styleProjectsTable(*table_);
  column->addWidget(table_);
  column->addStretch();
  refresh();
  if (model_) connect(model_.get(), &RemoteSessionsModel::changed, this, &RemoteSessionsView::refresh);
}

void RemoteSessionsView::refresh() {
  const bool loaded = model_ && model_->isLoaded();
  static const std::vector<core::RemoteSession> none;
  const auto& sessions = model_ ? model_->sessions() : none;
  summary_->setText(QString::fromStdString(RemoteSessionText::summary(sessions, loaded)));
  spinner_->setVisible(!loaded);
  empty_->setVisible(loaded && sessions.empty());
  table_->setVisible(loaded && !sessions.empty());
  if (!loaded || sessions.empty()) return;

  const core::Date now = now_();
  table_->clearContents();
  table_->setRowCount(static_cast<int>(sessions.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const auto& session = sessions[static_cast<std::size_t>(row)];
    const auto lines = static_cast<int>(RemoteSessionText::forwardLines(session).size());
    table_->setRowHeight(row, std::max(18 * std::min(lines, 4) + 10, 43));
    table_->setCellWidget(row, 0, sessionHostCell(session));
    std::string open = "\u2013";
    if (session.startedAt) {
      const double seconds = std::clamp((now - *session.startedAt).count(), 0.0, 1e9);
      open = core::Formatters::duration(
          std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)));
    }
    auto* item = new QTableWidgetItem(QString::fromStdString(open));
    item->setFont(cardDigitsFont(Tokens::Typography::body()));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!session.startedAt) item->setForeground(Tokens::Colors::secondaryLabel(desktopColorScheme()));
    table_->setItem(row, 1, item);
    table_->setCellWidget(row, 2, sessionForwardsCell(session));
  }
  const int height = tableHeight(sessions);
  // Sized to its rows; the page scrolls when they outgrow it.
  table_->setFixedHeight(height);
}

void RemoteSessionsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  pass(++loop_);
}

void RemoteSessionsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++loop_;  // the running loop ends at its next step
}

void RemoteSessionsView::pass(std::uint64_t loop) {
  if (loop != loop_ || !model_ || !model_->source()) return;
  auto source = model_->source();
  QPointer<RemoteSessionsView> self(this);
  std::weak_ptr<RemoteSessionsModel> model = model_;
  runner_([source, self, model, loop] {
    auto sessions = source->sessions();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, model, loop, sessions = std::move(sessions)]() mutable {
          if (auto held = model.lock()) held->setSessions(std::move(sessions));
          if (!self || loop != self->loop_) return;
          self->timer_(pollInterval, [self, loop] {
            if (self) self->pass(loop);
          });
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ombrelith::ui
