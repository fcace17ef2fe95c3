/*
 * Lists the background dev tools held by a DevToolsModel in a table, with a summary line above it
 * and buttons that quit one tool or those left behind. The base tab drives the work through the
 * callbacks given to its constructor: one loads the model, redraw() updates the heading and says
 * how many rows to list, and fillRow() builds each row. Both kinds of quit button end in
 * confirmQuit(), which turns the chosen tools into a request through quitRequest() and loads the
 * model again once the request completes. The model's changed signal refreshes the view, so a
 * reload reaches the screen without a direct call.
 */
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
#include "Shared/Projects/ProjectsTabParts.h"
#include "Shared/Projects/RowSizedTable.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/DevToolsModel.h"
#include "UI/Shared/History/BuildsModel.h"
#include "UI/Shared/History/TestTimesCard.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace ombrelith::ui {

namespace {

enum DevToolColumn {
  toolCellColumn,
  toolProjectColumn,
  toolStarterColumn,
  toolUpColumn,
  toolMemoryColumn,
  toolQuitColumn
};

// Gives 0 for an empty list. The summary, the left behind line and the confirmation all sum
// through here, so their figures agree for the same tools.
std::uint64_t toolsMemory(const std::vector<projects::DevTool>& tools) {
  std::uint64_t memory = 0;
  for (const auto& tool : tools) memory += tool.memoryBytes;
  return memory;
}

// The item is created without an owner; the table takes it over when it is passed to setItem().
QTableWidgetItem* toolFigure(const std::string& text) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFont(cardDigitsFont(Tokens::Typography::body()));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

// The plain title stands in both before the first load and when nothing runs, so an empty reading
// never shows as "0 dev tools running". With three tools the text is "3 dev tools running, " and
// their summed memory.
std::string DevToolsView::summary(const DevToolsModel& model) {
  const auto& tools = model.tools();
  if (!model.isLoaded() || tools.empty()) return uiText("Background dev tools");
  const auto memory = core::Formatters::memory(toolsMemory(tools));
  // Dev tools summary: one, its memory.
  if (tools.size() == 1) return uiText("1 dev tool running, %@", memory);
  return uiText("%lld dev tools running, %@", static_cast<std::int64_t>(tools.size()), memory);
}

// An empty list gives an empty text, and redraw() hides the label in the same case.
std::string DevToolsView::leftBehindText(const std::vector<projects::DevTool>& leftBehind) {
  if (leftBehind.empty()) return {};
  // Dev tools: how many outlived their editor or terminal, and their memory.
  return uiText("%lld left behind, %@", static_cast<std::int64_t>(leftBehind.size()),
                core::Formatters::memory(toolsMemory(leftBehind)));
}

// The switch has no default case, so a compiler that checks enum switches can point out a kind
// added later without a title.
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
  // Reached just for a value outside the listed kinds; it keeps the function from ending without a
  // result.
  return uiText("Language server");
}

// Builds the whole confirmation without showing it; an empty list gives no request, which
// confirmQuit() turns into false. One tool is named in the title, while several are counted there
// and named in the message.
std::optional<ConfirmedAction::Request> DevToolsView::quitRequest(const std::vector<projects::DevTool>& tools) {
  if (tools.empty()) return std::nullopt;
  const auto count = static_cast<std::int64_t>(tools.size());
  const auto memory = core::Formatters::memory(toolsMemory(tools));
  ConfirmedAction::Request request;
  // Confirmation title: a dev tool's name / confirmation title.
  request.title = tools.size() == 1 ? uiText("Quit %@?", isolatedName(tools.front().name))
                                    : uiText("Quit %lld dev tools left behind?", count);
  std::string message;
  // Names the first listedTools tools, one on each line. With listedTools + 3 tools, the line
  // added after the loop reads "and 3 more".
  for (std::size_t index = 0; index < tools.size() && index < listedTools; ++index) {
    if (!message.empty()) message += "\n";
    message += tools[index].name;
    if (tools[index].project) message += " (" + *tools[index].project + ")";
  }
  // After a list of dev servers.
  if (tools.size() > listedTools)
    message += "\n" + uiText("and %lld more", static_cast<std::int64_t>(tools.size() - listedTools));
  // A single watcher or test runner among many language servers makes this false, and the message
  // then warns that such a tool stays stopped. The list is known not to be empty here, so all_of
  // cannot be true for want of tools.
  const bool restartsByItself = std::ranges::all_of(
      tools, [](const projects::DevTool& tool) { return tool.kind == projects::DevTool::Kind::languageServer; });
  // A blank line sets the consequence apart from the list of names.
  message += "\n\n";
  message += restartsByItself
                 ? uiText("Frees %@. Your editor starts them again when it needs them.", memory)
                 : uiText("Frees %@. A watcher or test runner stays stopped until you start it again.", memory);
  request.message = std::move(message);
  // Button: quits an app or a process / quits this many dev tools.
  request.confirmTitle = tools.size() == 1 ? uiText("Quit") : uiText("Quit %lld", count);
  // Each tool becomes a target, also those the message merely counts under "and more", so the
  // number in the title and on the button matches what is quit.
  for (const auto& tool : tools) request.targets.push_back(core::TerminationTarget::process(tool.pid));
  request.mode = core::TerminationMode::quit;
  request.presenter = ConfirmedAction::Presenter::window;
  return request;
}

// The base class is built before inputs_, so the callbacks capture this and read inputs_ when they
// are called. None of those that use inputs_ may run before the constructor's body has filled in
// the defaults; start() therefore comes last.
DevToolsView::DevToolsView(Inputs inputs, QWidget* parent)
    : ProjectsListTab(
          {.name = QStringLiteral("devToolsView"),
           .tableName = QStringLiteral("devToolsTable"),
           .empty =
               [] {
                 return projectsTabEmptyState(
                     "gearshape.2", uiText("No background dev tools"),
                     cardLabel(uiText("Language servers, file watchers and test runners show here while they run, "
                                      "with the project each works for, and the ones their editor or terminal left "
                                      "behind."),
                               Tokens::Typography::body(), true));
               },
           // Dev tools column / the editor or terminal that started it / how long it has been running.
           .columns = {{uiText("Tool")},
                       {uiText("Project"), 120},
                       {uiText("Started by")},
                       {uiText("Up"), 70},
                       {uiText("Memory"), 84},
                       {"", 72}},
           .mayShrink = true,
           .height = tableHeight,
           .now = [this] { return inputs_.now(); },
           .redraw = [this](core::Date) { return redraw(); },
           .fillRow = [this](QTableWidget& table, int row, core::Date now) { fillRow(table, row, now); },
           .read =
               [this](std::function<bool()> current, std::function<void()> next) {
                 // Without a model neither callback is called, so this reading has no follow-up.
                 if (!inputs_.model) return;
                 inputs_.model->load([current = std::move(current), next = std::move(next)] {
                   // Asked after the load has ended rather than before it, so a reading that is no
                   // longer current by then does not go on to the next step.
                   if (current()) next();
                 });
               },
           .interval = pollInterval,
           .timer = [this](core::Duration delay,
                           std::function<void()> fire) { inputs_.timer(delay, std::move(fire)); }},
          parent),
      inputs_(std::move(inputs)) {
  // The callbacks above call now and timer without checking them, and calling an empty
  // std::function throws. Both defaults must be in place before start().
  if (!inputs_.now) inputs_.now = [] { return core::ReferenceClock::now(); };
  if (!inputs_.timer) inputs_.timer = ProjectsModel::continuousTimer;
  quietLabel()->setFont(cardDigitsFont(quietLabel()->font()));
  // Quits the dev tools whose editor or terminal is gone.
  quitLeft_ = new QPushButton(QString::fromStdString(uiText("Quit Left Behind\u2026")));
  quitLeft_->setObjectName(QStringLiteral("quitLeftBehind"));
  quitLeft_->setDefault(true);  // the prominent one
  headingRow()->addWidget(quitLeft_, 0, Qt::AlignVCenter);
  connect(quitLeft_, &QPushButton::clicked, this, [this] {
    // The list is taken from the model at the click, so the request covers the tools of its latest
    // reading and not those known when the button was made.
    if (inputs_.model) confirmQuit(inputs_.model->leftBehind());
  });
  tests_ = new TestTimesCard(inputs_.pages, nullptr, inputs_.pages.builds(), 3);
  addBelow(tests_);
  // Connected before start(), so that no change from a reading begun there can be missed.
  if (inputs_.model) connect(inputs_.model.get(), &DevToolsModel::changed, this, &DevToolsView::refresh);
  start();
}

// Returns false without asking anything when the list is empty or another confirmed action is
// still running. Otherwise the result is that of the request itself.
bool DevToolsView::confirmQuit(const std::vector<projects::DevTool>& tools) {
  auto request = quitRequest(tools);
  if (!request || inputs_.confirmedAction.isRunning()) return false;
  // The tools are as the last reading saw them: a process that began after
  // it is not one the user chose, whatever its id.
  if (inputs_.model && inputs_.model->readAt()) request->listedAt = *inputs_.model->readAt();
  // The completion may run after this view is gone, so it captures the model and not this. The
  // weak pointer keeps a pending request from holding the model alive.
  std::weak_ptr<DevToolsModel> model = inputs_.model;
  // The outcome is ignored on purpose of the reload: whether the tools quit or not, the next
  // reading decides what the list shows.
  request->completion = [model](const TerminationOutcome&) {
    // Read again at once; the list tells what is still there.
    if (auto alive = model.lock()) alive->load();
  };
  return inputs_.confirmedAction.request(std::move(*request));
}

// Reports waiting until the model has loaded, and listing once it holds a tool. A loaded model
// with 4 tools gives waiting false, listing true and 4 rows; a loaded empty one gives false, false
// and 0.
ProjectsListTab::Shown DevToolsView::redraw() {
  const auto* model = inputs_.model.get();
  const bool loaded = model && model->isLoaded();
  summaryLabel()->setText(QString::fromStdString(model ? summary(*model) : uiText("Background dev tools")));
  const auto leftBehind = model ? model->leftBehind() : std::vector<projects::DevTool>{};
  quietLabel()->setText(QString::fromStdString(leftBehindText(leftBehind)));
  quietLabel()->setVisible(!leftBehind.empty());
  quitLeft_->setEnabled(!leftBehind.empty());
  // loaded is false when there is no model, so the pointer is not followed in that case.
  const bool listing = loaded && !model->tools().empty();
  return {.waiting = !loaded, .listing = listing, .rows = listing ? static_cast<int>(model->tools().size()) : 0};
}

// Relies on redraw() having reported this row, which means that the model exists and row is below
// the number of its tools. The table takes ownership of the items and cell widgets set here.
void DevToolsView::fillRow(QTableWidget& table, int row, core::Date now) {
  const auto scheme = desktopColorScheme();
  const auto& tool = inputs_.model->tools()[static_cast<std::size_t>(row)];
  auto* cell = new QWidget;
  auto* lines = new QVBoxLayout(cell);
  lines->setContentsMargins(6, 2, 6, 2);
  lines->setSpacing(2);
  lines->addWidget(new ElidedLine(tool.name, Tokens::Typography::headline(), false, Qt::ElideRight));
  lines->addWidget(new ElidedLine(kindTitle(tool.kind), Tokens::Typography::subheadline(), true, Qt::ElideRight));
  table.setCellWidget(row, toolCellColumn, cell);

  // A tool without a known project shows a dash. Its folder, if there is one, appears as the
  // tooltip.
  auto* project = new QTableWidgetItem(QString::fromStdString(tool.project ? *tool.project : "\u2013"));
  project->setToolTip(tool.directory ? plainToolTip(*tool.directory) : QString());
  table.setItem(row, toolProjectColumn, project);

  // Dev tools: the process that started it is gone.
  auto* starter = new QLabel(
      QString::fromStdString(tool.parent ? *tool.parent : uiText("Left behind: its editor or terminal quit")));
  // A QLabel otherwise detects rich text by itself, and a process name that looks like markup
  // would be drawn as such.
  starter->setTextFormat(Qt::PlainText);
  starter->setWordWrap(true);
  starter->setContentsMargins(6, 0, 6, 0);
  starter->setFont(Tokens::Typography::body());
  {
    // palette() gives the label's present palette, so the change is made on a copy and takes
    // effect with setPalette(). Left behind tools get the strain colour, which also follows the
    // contrast setting.
    QPalette palette = starter->palette();
    palette.setColor(QPalette::WindowText,
                     tool.isLeftBehind() ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                                         : Tokens::Colors::secondaryLabel(scheme));
    starter->setPalette(palette);
  }
  table.setCellWidget(row, toolStarterColumn, starter);

  std::string up = "\u2013";
  if (tool.startedAt) {
    // now can be earlier than the start time, as the two are taken separately. A tool that started
    // 2 seconds after now then shows a duration of 0 and not of -2 seconds.
    const double seconds = std::max(0.0, (now - *tool.startedAt).count());
    up = core::Formatters::duration(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)));
  }
  table.setItem(row, toolUpColumn, toolFigure(up));
  // Zero bytes shows as a dash and not as a measured size.
  table.setItem(row, toolMemoryColumn,
                toolFigure(tool.memoryBytes > 0 ? core::Formatters::memory(tool.memoryBytes) : "\u2013"));

  auto* quitCell = new QWidget;
  auto* buttons = new QHBoxLayout(quitCell);
  buttons->setContentsMargins(4, 0, 4, 0);
  // Quits it, after a confirmation.
  auto* quit = new QPushButton(QString::fromStdString(uiText("Quit\u2026")));
  quit->setObjectName(QStringLiteral("quitTool"));
  // Captures a copy of the tool, because the reference points into the model's list, which a later
  // load may replace while the button still stands. The list of one makes the confirmation name
  // this tool.
  connect(quit, &QPushButton::clicked, this, [this, tool] { confirmQuit({tool}); });
  buttons->addWidget(quit);
  table.setCellWidget(row, toolQuitColumn, quitCell);
}

}  // namespace ombrelith::ui
