/*
 * Shows the local databases as a table with a summary line above it and a line naming those with
 * no sign of use. The shared ProjectsListTab base drives it through the functions passed to its
 * constructor: one starts a model refresh, one redraws the labels and gives the row count, and one
 * fills a row. Everything shown is read from LocalDatabasesModel at drawing time, and its
 * changed() signal asks for a new drawing. The static text functions keep no state, so the same
 * model and time give the same wording.
 */
#include "UI/Pages/Projects/LocalDatabasesView.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "Core/Foundation/Formatters.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/LocalDatabasesModel.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace ombrelith::ui {

namespace {

using Activity = core::LocalDatabaseRules::Activity;

// Built on the first call and kept for the life of the program, so the reference stays valid for
// callers.
const std::string& databasesRootNote() {
  static const std::string note = uiText("Runs as root: its memory and processor need Ombrelith's helper");
  return note;
}

const std::string& lastUsedHelp() {
  static const std::string help = uiText(
      "The newer of the last write to its data and the last hour it used 1% of a core or more. \"No sign of "
      "use\" means neither in two weeks and nothing connected now. A database only ever read, gently, leaves "
      "no sign, so check before you remove one.");
  return help;
}

QWidget* databasesEmptyState() {
  auto* note = cardLabel(uiText("PostgreSQL, MySQL, Redis and MongoDB show here while they run on this computer. One "
                                "inside Docker shows under Servers: its processes aren't this computer's. Ombrelith "
                                "never connects to a database or reads what's in it."),
                         Tokens::Typography::body(), true);
  return projectsTabEmptyState("server.rack", uiText("No local databases running"), note);
}

bool isQuiet(const Activity& activity) { return std::holds_alternative<Activity::Quiet>(activity.value); }

// The colour is fixed when the item is made, so a change of colour scheme shows only once the row
// is filled again.
QTableWidgetItem* databasesFigure(const std::string& text, bool secondary, const std::string& tip = {}) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFont(cardDigitsFont(Tokens::Typography::body()));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (secondary) item->setForeground(Tokens::Colors::secondaryLabel(desktopColorScheme()));
  if (!tip.empty()) item->setToolTip(plainToolTip(tip));
  return item;
}

}  // namespace

// Folders not sized yet add nothing, so the disk total can rise from one drawing to the next while
// the model walks them.
std::string LocalDatabasesView::summaryText(const LocalDatabasesModel& model) {
  const auto& databases = model.databases();
  if (!model.isLoaded() || databases.empty()) return uiText("Local databases");
  std::uint64_t memory = 0, disk = 0;
  std::set<std::string> counted;  // a folder two servers share is one folder's size
  for (const auto& database : databases) {
    memory += database.memoryBytes;
    // Two servers on one 4 GB folder add 4 GB, not 8, because the second insert fails. Reading
    // dataDirectory is fine here: diskUse() gives a value only for a server that has one.
    if (auto use = model.diskUse(database); use && counted.insert(*database.dataDirectory).second) disk += use->bytes;
  }
  return uiText("Running: %lld, %@ of memory, %@ on disk", static_cast<std::int64_t>(databases.size()),
                core::Formatters::memory(memory), core::Formatters::bytes(disk));
}

// Empty when no server is quiet, which redraw() takes as the sign to hide the line.
std::string LocalDatabasesView::quietText(const LocalDatabasesModel& model, core::Date now) {
  std::vector<std::string> quiet;
  for (const auto& database : model.databases())
    if (isQuiet(model.activity(database, now))) quiet.emplace_back(core::title(database.engine));
  return quiet.empty() ? std::string() : uiText("No sign of use in two weeks: %@", core::Formatters::andList(quiet));
}

// A known folder wins even when the process can't be read; the two fallback texts tell apart a
// folder that wasn't found and a process that belongs to another user.
std::string LocalDatabasesView::folderText(const core::LocalDatabase& database, const std::string& home) {
  if (database.dataDirectory) return core::Formatters::displayPath(*database.dataDirectory, home);
  return database.isReadable ? uiText("Data folder not found") : uiText("Runs as another user");
}

// Explains where the folder shown came from. The switch has no default, so a compiler that warns
// about unhandled values can point here when a data source is added.
std::string LocalDatabasesView::folderSourceHelp(const core::LocalDatabase& database) {
  using S = core::LocalDatabase::DataSource;
  if (!database.dataSource) return uiText("Ombrelith leaves this blank rather than guess at a folder");
  switch (*database.dataSource) {
    case S::arguments:
      return uiText("Named in its arguments");
    case S::workingDirectory:
      return uiText("The folder it runs in");
    case S::usualPlace:
      return uiText("Homebrew's usual folder for it");
  }
  return {};
}

// The order matters: a dash means no folder is known, then comes a size if there is one, then a
// failed walk. What remains is a folder whose first walk hasn't landed, so it reads as still being
// sized.
std::string LocalDatabasesView::diskText(const core::LocalDatabase& database, const LocalDatabasesModel& model) {
  if (!database.dataDirectory) return "\u2013";
  if (auto use = model.diskUse(database)) return core::Formatters::bytes(use->bytes);
  if (model.isUnreadable(*database.dataDirectory)) return uiText("Can't read");
  return uiText("Sizing\u2026");
}

// std::visit needs an overload for each kind of activity, so adding a kind to the rules stops this
// from compiling until it has a text.
std::string LocalDatabasesView::activityText(const Activity& activity, core::Date now) {
  struct Text {
    core::Date now;
    std::string operator()(const Activity::LastUsed& used) const { return HistoryDates::relative(used.at, now); }
    std::string operator()(const Activity::Quiet& quiet) const {
      return quiet.since ? uiText("No sign of use since %@", cardDateText(*quiet.since)) : uiText("No sign of use");
    }
    std::string operator()(const Activity::InUseNow&) const { return uiText("In use now"); }
    std::string operator()(const Activity::Unknown&) const { return uiText("Can't tell yet"); }
  };
  return std::visit(Text{now}, activity.value);
}

// The base is constructed before inputs_, yet these functions read inputs_ through this. None of
// them may run until the base constructor has returned, which is why start() is left to the end of
// the body.
LocalDatabasesView::LocalDatabasesView(Inputs inputs, QWidget* parent)
    : ProjectsListTab(
          {.name = QStringLiteral("localDatabasesView"),
           .tableName = QStringLiteral("localDatabasesTable"),
           .empty = databasesEmptyState,
           .columns = {{uiText("Database")},
                       {uiText("Ports"), 110},
                       {uiText("Memory"), 80},
                       {uiText("On disk"), 90},
                       {uiText("Last used"), 220}},
           .height = tableHeight,
           .footer = uiText("Never connects to a database or reads what's in it: only process figures, and file "
                            "names, sizes and dates."),
           .now = [this] { return inputs_.now(); },
           .redraw = [this](core::Date now) { return redraw(now); },
           .fillRow = [this](QTableWidget& table, int row, core::Date now) { fillRow(table, row, now); },
           .read =
               [this](std::function<bool()> current, std::function<void()> next) {
                 if (!inputs_.model) return;
                 // A history store of another kind becomes null here, and the model then skips the
                 // busy step and goes straight to the folders.
                 auto daily =
                     std::dynamic_pointer_cast<core::DailyHistoryStore>(inputs_.history ? inputs_.history() : nullptr);
                 // The base asks whether a read is still current and the model asks whether it is
                 // cancelled, so the answer is turned round. next runs only if the read is still
                 // current when the last folder is done.
                 inputs_.model->refresh(
                     std::move(daily), inputs_.now(), inputs_.runner, [current] { return !current(); },
                     [current, next = std::move(next)] {
                       if (current()) next();
                     });
               },
           .interval = pollInterval,
           .timer = [this](core::Duration delay,
                           std::function<void()> fire) { inputs_.timer(delay, std::move(fire)); }},
          parent),
      inputs_(std::move(inputs)) {
  // The defaults must be in place before start(), because the functions above call now and use
  // home without checking them.
  if (!inputs_.now) inputs_.now = [] { return core::ReferenceClock::now(); };
  if (inputs_.home.empty()) inputs_.home = QDir::homePath().toStdString();
  // The model may outlive this view; with the view as receiver, Qt drops the connection when the
  // view is destroyed.
  if (inputs_.model) connect(inputs_.model.get(), &LocalDatabasesModel::changed, this, &LocalDatabasesView::refresh);
  start();
}

// Until the first load the tab is waiting; after it, an empty list gives neither waiting nor
// listing. No model at all also counts as waiting.
ProjectsListTab::Shown LocalDatabasesView::redraw(core::Date now) {
  const auto* model = inputs_.model.get();
  const bool loaded = model && model->isLoaded();
  summaryLabel()->setText(QString::fromStdString(model ? summaryText(*model) : uiText("Local databases")));
  const std::string quiet = model ? quietText(*model, now) : std::string();
  quietLabel()->setText(QString::fromStdString(quiet));
  quietLabel()->setVisible(!quiet.empty());
  const bool listing = loaded && !model->databases().empty();
  // Rows stay at zero unless there is a loaded list, and fillRow() counts on that when it uses the
  // model and the index unchecked.
  return {.waiting = !loaded, .listing = listing, .rows = listing ? static_cast<int>(model->databases().size()) : 0};
}

// Builds all five cells of one row anew. The table takes ownership of the cell widget and the
// items, so nothing is deleted here.
void LocalDatabasesView::fillRow(QTableWidget& table, int row, core::Date now) {
  const auto scheme = desktopColorScheme();
  const auto& model = *inputs_.model;
  const auto& database = model.databases()[static_cast<std::size_t>(row)];
  auto* cell = new QWidget;
  auto* lines = new QVBoxLayout(cell);
  lines->setContentsMargins(6, 2, 6, 2);
  lines->setSpacing(2);
  lines->addWidget(cardLabel(std::string(core::title(database.engine)), Tokens::Typography::headline(), false));
  // Cutting the middle keeps both the start of the path and the folder's own name in view.
  auto* folder =
      new ElidedLine(folderText(database, inputs_.home), Tokens::Typography::subheadline(), true, Qt::ElideMiddle);
  folder->setToolTip(plainToolTip(folderSourceHelp(database)));
  lines->addWidget(folder);
  table.setCellWidget(row, 0, cell);

  std::string ports;
  // Ports 5432 and 5433 become ":5432 :5433"; with no ports the cell shows a dash.
  for (auto port : database.ports) ports += (ports.empty() ? ":" : " :") + std::to_string(port);
  auto* portsItem = new QTableWidgetItem(QString::fromStdString(ports.empty() ? "\u2013" : ports));
  portsItem->setFont(Tokens::Typography::bodyMonospaced());
  table.setItem(row, 1, portsItem);
  // The memory of a process that can't be read is shown as a dash with the reason in its tip, not
  // as a zero that would look measured.
  table.setItem(row, 2,
                databasesFigure(database.isReadable ? core::Formatters::memory(database.memoryBytes) : "\u2013", false,
                                database.isReadable ? std::string() : databasesRootNote()));
  // Anything but a real size, such as the dash or the sizing text, is drawn in the secondary
  // colour.
  table.setItem(row, 3, databasesFigure(diskText(database, model), !model.diskUse(database)));
  const auto activity = model.activity(database, now);
  auto* used = new QTableWidgetItem(QString::fromStdString(activityText(activity, now)));
  used->setFont(Tokens::Typography::subheadline());
  // Only a quiet database gets the strain colour, the same test that puts it in the line above the
  // table.
  used->setForeground(isQuiet(activity) ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                                        : Tokens::Colors::secondaryLabel(scheme));
  used->setToolTip(plainToolTip(lastUsedHelp()));
  table.setItem(row, 4, used);
}

}  // namespace ombrelith::ui
