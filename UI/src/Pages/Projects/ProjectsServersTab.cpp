/*
 * Lists the running dev servers by project and offers to stop all, the idle ones or those of one
 * project. It supplies the callbacks for the general list tab: the model's signals run refresh,
 * which calls redraw here to write the summary, buttons and table. Each stop goes through the
 * model's confirmStop with the servers and a scope that describes them. Visibility is reported to
 * the model in matched pairs.
 */
#include "UI/Pages/Projects/ProjectsServersTab.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Projects/ProjectText.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Projects/ProjectsTable.h"
#include "UI/Shared/Projects/ToastView.h"

namespace ombrelith::ui {

namespace {

QWidget* projectsEmptyState() {
  auto* empty = projectsTabEmptyState(
      "hammer", uiText("No dev servers running"),
      cardLabel(uiText("A process that listens on a TCP port from inside a project folder shows up here. "
                       "Docker containers show up below while Docker runs."),
                Tokens::Typography::body(), true));
  empty->setObjectName(QStringLiteral("projectsEmptyState"));
  return empty;
}

}  // namespace

// The callbacks capture this before the members below are initialised, so the base constructor may
// only store them. Those that read members must not run until this constructor has set them up.
ProjectsServersTab::ProjectsServersTab(ProjectsModel& model, ConfirmedAction& confirmedAction, QWidget* parent)
    : ProjectsListTab(
          {.name = QStringLiteral("projectsServersTab"),
           .heading = Heading::plain,
           // The content scrolls under the toast, which stays at the visible bottom edge.
           .scrolls = true,
           .waits = false,
           .empty = projectsEmptyState,
           .table =
               [&model] { return new ProjectsTable([&model](const std::string& text) { model.showToast(text); }); },
           .now = [this] { return now_(); },
           .redraw = [this](core::Date now) { return redraw(now); },
           .shown = [this](bool shown) { setCounted(shown); }},
          parent),
      model_(model),
      confirmedAction_(confirmedAction),
      now_([] { return core::ReferenceClock::now(); }) {
  // Stops every dev server, after a confirmation.
  stopAll_ = new QPushButton(QString::fromStdString(uiText("Stop All\u2026")));
  // Stops the idle dev servers (running but unused lately), after a confirmation.
  stopIdle_ = new QPushButton(QString::fromStdString(uiText("Stop Idle\u2026")));
  stopIdle_->setDefault(true);  // the prominent one
  headingRow()->addWidget(stopAll_, 0, Qt::AlignTop);
  headingRow()->addWidget(stopIdle_, 0, Qt::AlignTop);

  toast_ = new ToastView(this);

  // Gathers the servers at the time of the click, so the list and the count in the scope agree:
  // projects with two and three servers give five.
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
  table()->setOnStop([this](const core::Project& project) {
    model_.confirmStop(project.servers, ProjectsModel::StopScope::named(project.name), confirmedAction_);
  });
  connect(&model_, &ProjectsModel::projectsChanged, this, &ProjectsServersTab::refresh);
  connect(&model_, &ProjectsModel::scannedChanged, this, &ProjectsServersTab::refresh);
  connect(&model_, &ProjectsModel::toastChanged, this, [this] { toast_->setText(model_.toast()); });
  // Comes after the buttons and the clock are set, because it runs redraw, which uses them.
  start();
  toast_->setText(model_.toast());
}

// Covers a tab destroyed while still counted; if it was hidden before, setCounted returns without
// a second report.
ProjectsServersTab::~ProjectsServersTab() { setCounted(false); }

// The cast holds because the table factory passed to the base creates a ProjectsTable.
ProjectsTable* ProjectsServersTab::table() const { return static_cast<ProjectsTable*>(ProjectsListTab::table()); }

void ProjectsServersTab::addBelow(QWidget* section) {
  ProjectsListTab::addBelow(section);
  // Puts the toast back on top of its siblings after the content has grown.
  toast_->raise();
}

// Before the first scan ends, the summary says it is looking and the table stays visible. After
// it, no projects means the empty state alone, and otherwise both summary and table show.
ProjectsListTab::Shown ProjectsServersTab::redraw(core::Date now) {
  const auto& projects = model_.projects();
  summaryLabel()->setText(QString::fromStdString(model_.isScanned() ? ProjectText::summary(projects)
                                                                    : uiText("Looking for dev servers\u2026")));
  // With no server the empty state below says the same as the summary: once.
  summaryLabel()->setVisible(!model_.isScanned() || !projects.empty());
  stopAll_->setEnabled(!projects.empty());
  const bool anyIdle = !model_.idleServers().empty();
  stopIdle_->setEnabled(anyIdle);
  // Idle: running but unused lately.
  stopIdle_->setToolTip(QString::fromStdString(anyIdle ? uiText("Stop the dev servers nobody has used lately")
                                                       : uiText("No dev server is idle")));
  // The table takes its rows here, since this kind sets no fillRow.
  table()->setProjects(projects, now);
  return {.listing = !model_.isScanned() || !projects.empty()};
}

void ProjectsServersTab::setCounted(bool counted) {
  // Repeated show or hide reports stop here, so each viewDisappeared follows exactly one
  // viewAppeared.
  if (counted == counted_) return;
  counted_ = counted;
  if (counted)
    model_.viewAppeared();
  else
    model_.viewDisappeared();
}

}  // namespace ombrelith::ui
