#include "UI/Pages/Projects/DevToolsView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Projects/ProjectsTabParts.h"
#include "Pages/Projects/RowSizedTable.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/History/BuildsModel.h"
#include "UI/Pages/History/TestTimesCard.h"
#include "UI/Pages/Projects/DevToolsModel.h"
#include "UI/Pages/Projects/ElidedLine.h"
#include "UI/Pages/Projects/ProjectsModel.h"
#include "UI/Pages/Projects/ProjectsTable.h"
#include "UI/Shell/PageServices.h"

namespace ombrelith::ui {

namespace {

enum DevToolColumn { toolCellColumn, toolProjectColumn, toolStarterColumn, toolUpColumn, toolMemoryColumn, toolQuitColumn };

std::uint64_t toolsMemory(const std::vector<projects::DevTool>& tools) {
  std::uint64_t memory = 0;
  for (const auto& tool : tools) memory += tool.memoryBytes;
  return memory;
}

QTableWidgetItem* toolFigure(const std::string& text) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFont(cardDigitsFont(Tokens::Typography::body()));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

std::string DevToolsView::summary(const DevToolsModel& model) {
  const auto& tools = model.tools();
  if (!model.isLoaded() || tools.empty()) return uiText("Background dev tools");
  const auto memory = core::Formatters::memory(toolsMemory(tools));
  // Dev tools summary: one, its memory.
  if (tools.size() == 1) return uiText("1 dev tool running, %@", memory);
  return uiText("%lld dev tools running, %@", static_cast<std::int64_t>(tools.size()), memory);
}

std::string DevToolsView::leftBehindText(const std::vector<projects::DevTool>& leftBehind) {
  if (leftBehind.empty()) return {};
  // Dev tools: how many outlived their editor or terminal, and their memory.
  return uiText("%lld left behind, %@", static_cast<std::int64_t>(leftBehind.size()),
                core::Formatters::memory(toolsMemory(leftBehind)));
}

std::string DevToolsView::kindTitle(projects::DevTool::Kind kind) {
  // Dev tool kind.
  switch (kind) {
    case projects::DevTool::Kind::languageServer:
      return uiText("Language server");
    case projects::DevTool::Kind::watcher:
      return uiText("File watcher");
    case projects::DevTool::Kind::testRunner:
      return uiText("Test runner, watching");
  }
  return uiText("Language server");
}

std::optional<ConfirmedAction::Request> DevToolsView::quitRequest(const std::vector<projects::DevTool>& tools) {
  if (tools.empty()) return std::nullopt;
  const auto count = static_cast<std::int64_t>(tools.size());
  const auto memory = core::Formatters::memory(toolsMemory(tools));
  ConfirmedAction::Request request;
  // Confirmation title: a dev tool's name / confirmation title.
  request.title =
      tools.size() == 1 ? uiText("Quit %@?", tools.front().name) : uiText("Quit %lld dev tools left behind?", count);
  std::string message;
  for (std::size_t index = 0; index < tools.size() && index < listedTools; ++index) {
    if (!message.empty()) message += "\n";
    message += tools[index].name;
    if (tools[index].project) message += " (" + *tools[index].project + ")";
  }
  // After a list of dev servers.
  if (tools.size() > listedTools)
    message += "\n" + uiText("and %lld more", static_cast<std::int64_t>(tools.size() - listedTools));
  const bool restartsByItself = std::ranges::all_of(
      tools, [](const projects::DevTool& tool) { return tool.kind == projects::DevTool::Kind::languageServer; });
  message += "\n\n";
  message += restartsByItself
                 ? uiText("Frees %@. Your editor starts them again when it needs them.", memory)
                 : uiText("Frees %@. A watcher or test runner stays stopped until you start it again.", memory);
  request.message = std::move(message);
  // Button: quits an app or a process / quits this many dev tools.
  request.confirmTitle = tools.size() == 1 ? uiText("Quit") : uiText("Quit %lld", count);
  for (const auto& tool : tools) request.targets.push_back(core::TerminationTarget::process(tool.pid));
  request.mode = core::TerminationMode::quit;
  request.presenter = ConfirmedAction::Presenter::window;
  return request;
}

DevToolsView::DevToolsView(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("devToolsView"));
  if (!inputs_.now) inputs_.now = [] { return core::ReferenceClock::now(); };
  if (!inputs_.timer) inputs_.timer = ProjectsModel::continuousTimer;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  const auto heading = addProjectsTabHeading(*column);
  summary_ = heading.summary;
  left_ = heading.quiet;
  left_->setFont(cardDigitsFont(left_->font()));
  // Quits the dev tools whose editor or terminal is gone.
  quitLeft_ = new QPushButton(QString::fromStdString(uiText("Quit Left Behind\u2026")));
  quitLeft_->setObjectName(QStringLiteral("quitLeftBehind"));
  quitLeft_->setDefault(true);  // the prominent one
  if (auto* row = qobject_cast<QHBoxLayout*>(summary_->parentWidget()->layout()))
    row->addWidget(quitLeft_, 0, Qt::AlignVCenter);
  connect(quitLeft_, &QPushButton::clicked, this, [this] {
    if (inputs_.model) confirmQuit(inputs_.model->leftBehind());
  });

  spinner_ = addProjectsTabBusyBar(*column);
  empty_ = projectsTabEmptyState(
      "gearshape.2", uiText("No background dev tools"),
      cardLabel(uiText("Language servers, file watchers and test runners show here while they run, with the project "
                       "each works for, and the ones their editor or terminal left behind."),
                Tokens::Typography::body(), true));
  column->addWidget(empty_, 1);

  table_ = new RowSizedTable<QTableWidget>;
  table_->setObjectName(QStringLiteral("devToolsTable"));
  table_->setColumnCount(6);
  // Dev tools column / the editor or terminal that started it / how long it has been running.
  table_->setHorizontalHeaderLabels({QString::fromStdString(uiText("Tool")), QString::fromStdString(uiText("Project")),
                                     QString::fromStdString(uiText("Started by")), QString::fromStdString(uiText("Up")),
                                     QString::fromStdString(uiText("Memory")), QString()});
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(43);
  table_->horizontalHeader()->setFixedHeight(30);
  table_->horizontalHeader()->setSectionResizeMode(toolCellColumn, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(toolStarterColumn, QHeaderView::Stretch);
  table_->setColumnWidth(toolProjectColumn, 120);
  table_->setColumnWidth(toolUpColumn, 70);
  table_->setColumnWidth(toolMemoryColumn, 84);
  table_->setColumnWidth(toolQuitColumn, 72);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  styleProjectsTable(*table_);
  column->addWidget(table_);

  if (inputs_.services) {
    tests_ = new TestTimesCard(*inputs_.services, nullptr, inputs_.services->builds(), 3);
    column->addWidget(tests_);
  }
  column->addStretch();
  if (inputs_.model) connect(inputs_.model.get(), &DevToolsModel::changed, this, &DevToolsView::refresh);
  refresh();
}

bool DevToolsView::confirmQuit(const std::vector<projects::DevTool>& tools) {
  auto request = quitRequest(tools);
  if (!request || !inputs_.confirmedAction || inputs_.confirmedAction->isRunning()) return false;
  // The tools are as the last reading saw them: a process that began after
  // it is not one the user chose, whatever its id.
  if (inputs_.model && inputs_.model->readAt()) request->listedAt = *inputs_.model->readAt();
  std::weak_ptr<DevToolsModel> model = inputs_.model;
  request->completion = [model](const TerminationOutcome&) {
    // Read again at once; the list tells what is still there.
    if (auto alive = model.lock()) alive->load();
  };
  return inputs_.confirmedAction->request(std::move(*request));
}

void DevToolsView::refresh() {
  const auto* model = inputs_.model.get();
  const bool loaded = model && model->isLoaded();
  const core::Date now = inputs_.now();
  summary_->setText(QString::fromStdString(model ? summary(*model) : uiText("Background dev tools")));
  const auto leftBehind = model ? model->leftBehind() : std::vector<projects::DevTool>{};
  left_->setText(QString::fromStdString(leftBehindText(leftBehind)));
  left_->setVisible(!leftBehind.empty());
  quitLeft_->setEnabled(!leftBehind.empty());
  spinner_->setVisible(!loaded);
  empty_->setVisible(loaded && model->tools().empty());
  table_->setVisible(loaded && !model->tools().empty());
  if (!loaded || model->tools().empty()) return;

  const auto scheme = desktopColorScheme();
  const auto& tools = model->tools();
  table_->clearContents();
  table_->setRowCount(static_cast<int>(tools.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const auto& tool = tools[static_cast<std::size_t>(row)];
    auto* cell = new QWidget;
    auto* lines = new QVBoxLayout(cell);
    lines->setContentsMargins(6, 2, 6, 2);
    lines->setSpacing(2);
    lines->addWidget(new ElidedLine(tool.name, Tokens::Typography::headline(), false, Qt::ElideRight));
    lines->addWidget(new ElidedLine(kindTitle(tool.kind), Tokens::Typography::subheadline(), true, Qt::ElideRight));
    table_->setCellWidget(row, toolCellColumn, cell);

    auto* project = new QTableWidgetItem(QString::fromStdString(tool.project ? *tool.project : "\u2013"));
    project->setToolTip(tool.directory ? plainToolTip(*tool.directory) : QString());
    table_->setItem(row, toolProjectColumn, project);

    // Dev tools: the process that started it is gone.
    auto* starter = new QLabel(
        QString::fromStdString(tool.parent ? *tool.parent : uiText("Left behind: its editor or terminal quit")));
    starter->setTextFormat(Qt::PlainText);
    starter->setWordWrap(true);
    starter->setContentsMargins(6, 0, 6, 0);
    starter->setFont(Tokens::Typography::body());
    {
      QPalette palette = starter->palette();
      palette.setColor(QPalette::WindowText,
                       tool.isLeftBehind() ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                                           : Tokens::Colors::secondaryLabel(scheme));
      starter->setPalette(palette);
    }
    table_->setCellWidget(row, toolStarterColumn, starter);

    std::string up = "\u2013";
    if (tool.startedAt) {
      const double seconds = std::max(0.0, (now - *tool.startedAt).count());
      up = core::Formatters::duration(
          std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)));
    }
    table_->setItem(row, toolUpColumn, toolFigure(up));
    table_->setItem(row, toolMemoryColumn,
                    toolFigure(tool.memoryBytes > 0 ? core::Formatters::memory(tool.memoryBytes) : "\u2013"));

    auto* quitCell = new QWidget;
    auto* buttons = new QHBoxLayout(quitCell);
    buttons->setContentsMargins(4, 0, 4, 0);
    // Quits it, after a confirmation.
    auto* quit = new QPushButton(QString::fromStdString(uiText("Quit\u2026")));
    quit->setObjectName(QStringLiteral("quitTool"));
    connect(quit, &QPushButton::clicked, this, [this, tool] { confirmQuit({tool}); });
    buttons->addWidget(quit);
    table_->setCellWidget(row, toolQuitColumn, quitCell);
  }
  // Sized to its rows; it may give up height down to 120 points.
  static_cast<RowSizedTable<QTableWidget>*>(table_)->setWantedHeight(tableHeight(table_->rowCount()));
}

void DevToolsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  pass(++loop_);
}

void DevToolsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++loop_;
}

void DevToolsView::pass(std::uint64_t loop) {
  if (loop != loop_ || !inputs_.model) return;
  QPointer<DevToolsView> self(this);
  inputs_.model->load([self, loop] {
    if (!self || loop != self->loop_) return;
    self->inputs_.timer(pollInterval, [self, loop] {
      if (self) self->pass(loop);
    });
  });
}

}  // namespace ombrelith::ui
