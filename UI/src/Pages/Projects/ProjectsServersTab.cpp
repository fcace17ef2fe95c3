#include "UI/Pages/Projects/ProjectsServersTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/ProjectText.h"
#include "UI/Pages/Projects/ProjectsModel.h"
#include "UI/Pages/Projects/ProjectsTable.h"
#include "UI/Pages/Projects/ToastView.h"

namespace ombrelith::ui {

namespace {

// The unavailable-content look: a symbol with its title, a sentence under it.
QWidget* projectsEmptyState() {
  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("projectsEmptyState"));
  auto* column = new QVBoxLayout(empty);
  column->addStretch();
  auto* title = new CenteredIconLabel("hammer", QString::fromStdString(uiText("No dev servers running")));
  title->setFont(Tokens::Typography::title3Semibold());
  title->setScheme(desktopColorScheme());
  column->addWidget(title);
  auto* note = cardLabel(uiText("A process that listens on a TCP port from inside a project folder shows up here. "
                                "Docker containers show up below while Docker runs."),
                         Tokens::Typography::body(), true);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignCenter);
  column->addWidget(note);
  column->addStretch();
  return empty;
}

}  // namespace

ProjectsServersTab::ProjectsServersTab(ProjectsModel& model, ConfirmedAction& confirmedAction, QWidget* parent)
    : QWidget(parent),
      model_(model),
      confirmedAction_(confirmedAction),
      now_([] { return core::ReferenceClock::now(); }) {
  setObjectName(QStringLiteral("projectsServersTab"));
  // The content scrolls under the toast, which stays at the visible bottom edge.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  scroll->setWidget(content);
  outer->addWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column_ = column;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  summary_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
  summary_->setWordWrap(true);
  header->addWidget(summary_, 1);
  // Stops every dev server, after a confirmation.
  stopAll_ = new QPushButton(QString::fromStdString(uiText("Stop All\u2026")));
  // Stops the idle dev servers (running but unused lately), after a confirmation.
  stopIdle_ = new QPushButton(QString::fromStdString(uiText("Stop Idle\u2026")));
  stopIdle_->setDefault(true);  // the prominent one
  header->addWidget(stopAll_, 0, Qt::AlignTop);
  header->addWidget(stopIdle_, 0, Qt::AlignTop);
  column->addLayout(header);

  table_ = new ProjectsTable;
  column->addWidget(table_);
  empty_ = projectsEmptyState();
  column->addWidget(empty_, 1);
  column->addStretch();

  toast_ = new ToastView(this);

  connect(stopAll_, &QPushButton::clicked, this, [this] {
    std::vector<core::DevServer> servers;
    for (const auto& project : model_.projects())
      servers.insert(servers.end(), project.servers.begin(), project.servers.end());
    const auto count = static_cast<std::int64_t>(servers.size());
    model_.confirmStop(servers, ProjectsModel::StopScope::all(count), confirmedAction_);
  });
  connect(stopIdle_, &QPushButton::clicked, this, [this] {
    const auto idle = model_.idleServers();
    model_.confirmStop(idle, ProjectsModel::StopScope::idle(static_cast<std::int64_t>(idle.size())), confirmedAction_);
  });
  table_->setOnStop([this](const core::Project& project) {
    model_.confirmStop(project.servers, ProjectsModel::StopScope::named(project.name), confirmedAction_);
  });
  connect(&model_, &ProjectsModel::projectsChanged, this, &ProjectsServersTab::refresh);
  connect(&model_, &ProjectsModel::scannedChanged, this, &ProjectsServersTab::refresh);
  connect(&model_, &ProjectsModel::toastChanged, this, [this] { toast_->setText(model_.toast()); });
  refresh();
  toast_->setText(model_.toast());
}

ProjectsServersTab::~ProjectsServersTab() { setCounted(false); }

void ProjectsServersTab::addBelow(QWidget* section) {
  // Above the closing stretch, so it follows the list directly.
  column_->insertWidget(column_->count() - 1, section);
  toast_->raise();
}

void ProjectsServersTab::refresh() {
  const auto& projects = model_.projects();
  summary_->setText(QString::fromStdString(model_.isScanned() ? ProjectText::summary(projects)
                                                              : uiText("Looking for dev servers\u2026")));
  stopAll_->setEnabled(!projects.empty());
  const bool anyIdle = !model_.idleServers().empty();
  stopIdle_->setEnabled(anyIdle);
  // Idle: running but unused lately.
  stopIdle_->setToolTip(QString::fromStdString(anyIdle ? uiText("Stop the dev servers nobody has used lately")
                                                       : uiText("No dev server is idle")));
  const bool listing = !model_.isScanned() || !projects.empty();
  table_->setProjects(projects, now_());
  table_->setVisible(listing);
  empty_->setVisible(!listing);
}

void ProjectsServersTab::setCounted(bool counted) {
  if (counted == counted_) return;
  counted_ = counted;
  if (counted)
    model_.viewAppeared();
  else
    model_.viewDisappeared();
}

void ProjectsServersTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setCounted(true);
}

void ProjectsServersTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  setCounted(false);
}

}  // namespace ombrelith::ui
