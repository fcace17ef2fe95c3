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
#include "Pages/History/HistoryDates.h"
#include "Pages/Projects/ProjectsTabParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/ElidedLine.h"
#include "UI/Pages/Projects/LocalDatabasesModel.h"
#include "UI/Pages/Projects/ProjectsTable.h"

namespace ombrelith::ui {

namespace {

using Activity = core::LocalDatabaseRules::Activity;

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

QTableWidgetItem* databasesFigure(const std::string& text, bool secondary, const std::string& tip = {}) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFont(cardDigitsFont(Tokens::Typography::body()));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (secondary) item->setForeground(Tokens::Colors::secondaryLabel(desktopColorScheme()));
  if (!tip.empty()) item->setToolTip(plainToolTip(tip));
  return item;
}

}  // namespace

std::string LocalDatabasesView::summaryText(const LocalDatabasesModel& model) {
  const auto& databases = model.databases();
  if (!model.isLoaded() || databases.empty()) return uiText("Local databases");
  std::uint64_t memory = 0, disk = 0;
  std::set<std::string> counted;  // a folder two servers share is one folder's size
  for (const auto& database : databases) {
    memory += database.memoryBytes;
    if (auto use = model.diskUse(database); use && counted.insert(*database.dataDirectory).second) disk += use->bytes;
  }
  return uiText("Running: %lld, %@ of memory, %@ on disk", static_cast<std::int64_t>(databases.size()),
                core::Formatters::memory(memory), core::Formatters::bytes(disk));
}

std::string LocalDatabasesView::quietText(const LocalDatabasesModel& model, core::Date now) {
  std::vector<std::string> quiet;
  for (const auto& database : model.databases())
    if (isQuiet(model.activity(database, now))) quiet.emplace_back(core::title(database.engine));
  return quiet.empty() ? std::string() : uiText("No sign of use in two weeks: %@", core::Formatters::andList(quiet));
}

std::string LocalDatabasesView::folderText(const core::LocalDatabase& database, const std::string& home) {
  if (database.dataDirectory) return core::Formatters::displayPath(*database.dataDirectory, home);
  return database.isReadable ? uiText("Data folder not found") : uiText("Runs as another user");
}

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

std::string LocalDatabasesView::diskText(const core::LocalDatabase& database, const LocalDatabasesModel& model) {
  if (!database.dataDirectory) return "\u2013";
  if (auto use = model.diskUse(database)) return core::Formatters::bytes(use->bytes);
  if (model.isUnreadable(*database.dataDirectory)) return uiText("Can't read");
  return uiText("Sizing\u2026");
}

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

LocalDatabasesView::LocalDatabasesView(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("localDatabasesView"));
  if (!inputs_.now) inputs_.now = [] { return core::ReferenceClock::now(); };
  if (inputs_.home.empty()) inputs_.home = QDir::homePath().toStdString();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  const auto heading = addProjectsTabHeading(*column);
  summary_ = heading.summary;
  quiet_ = heading.quiet;

  spinner_ = addProjectsTabBusyBar(*column);
  empty_ = databasesEmptyState();
  column->addWidget(empty_, 1);

  table_ = new QTableWidget;
  table_->setObjectName(QStringLiteral("localDatabasesTable"));
  table_->setColumnCount(5);
  table_->setHorizontalHeaderLabels({QString::fromStdString(uiText("Database")),
                                     QString::fromStdString(uiText("Ports")), QString::fromStdString(uiText("Memory")),
                                     QString::fromStdString(uiText("On disk")),
                                     QString::fromStdString(uiText("Last used"))});
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(43);
  table_->horizontalHeader()->setFixedHeight(30);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->setColumnWidth(1, 110);
  table_->setColumnWidth(2, 80);
  table_->setColumnWidth(3, 90);
  table_->setColumnWidth(4, 220);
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
  privacy_ = cardLabel(uiText("Never connects to a database or reads what's in it: only process figures, and file "
                              "names, sizes and dates."),
                       Tokens::Typography::subheadline(), true);
  privacy_->setWordWrap(true);
  column->addWidget(privacy_);
  column->addStretch();
  if (inputs_.model) connect(inputs_.model.get(), &LocalDatabasesModel::changed, this, &LocalDatabasesView::refresh);
  refresh();
}

void LocalDatabasesView::refresh() {
  const auto* model = inputs_.model.get();
  const bool loaded = model && model->isLoaded();
  const core::Date now = inputs_.now();
  summary_->setText(QString::fromStdString(model ? summaryText(*model) : uiText("Local databases")));
  const std::string quiet = model ? quietText(*model, now) : std::string();
  quiet_->setText(QString::fromStdString(quiet));
  quiet_->setVisible(!quiet.empty());
  const bool listing = loaded && !model->databases().empty();
  spinner_->setVisible(!loaded);
  empty_->setVisible(loaded && model->databases().empty());
  table_->setVisible(listing);
  privacy_->setVisible(listing);
  if (!listing) return;

  const auto scheme = desktopColorScheme();
  const auto& databases = model->databases();
  table_->clearContents();
  table_->setRowCount(static_cast<int>(databases.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const auto& database = databases[static_cast<std::size_t>(row)];
    auto* cell = new QWidget;
    auto* lines = new QVBoxLayout(cell);
    lines->setContentsMargins(6, 2, 6, 2);
    lines->setSpacing(2);
    lines->addWidget(cardLabel(std::string(core::title(database.engine)), Tokens::Typography::headline(), false));
    auto* folder = new ElidedLine(folderText(database, inputs_.home), Tokens::Typography::subheadline(), true,
                                       Qt::ElideMiddle);
    folder->setToolTip(plainToolTip(folderSourceHelp(database)));
    lines->addWidget(folder);
    table_->setCellWidget(row, 0, cell);

    std::string ports;
    for (auto port : database.ports) ports += (ports.empty() ? ":" : " :") + std::to_string(port);
    auto* portsItem = new QTableWidgetItem(QString::fromStdString(ports.empty() ? "\u2013" : ports));
    portsItem->setFont(Tokens::Typography::bodyMonospaced());
    table_->setItem(row, 1, portsItem);
    table_->setItem(row, 2,
                    databasesFigure(database.isReadable ? core::Formatters::memory(database.memoryBytes) : "\u2013",
                                    false, database.isReadable ? std::string() : databasesRootNote()));
    table_->setItem(row, 3, databasesFigure(diskText(database, *model), !model->diskUse(database)));
    const auto activity = model->activity(database, now);
    auto* used = new QTableWidgetItem(QString::fromStdString(activityText(activity, now)));
    used->setFont(Tokens::Typography::subheadline());
    used->setForeground(isQuiet(activity) ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                                          : Tokens::Colors::secondaryLabel(scheme));
    used->setToolTip(plainToolTip(lastUsedHelp()));
    table_->setItem(row, 4, used);
  }
  const int height = tableHeight(table_->rowCount());
  // Sized to its rows; the page scrolls when they outgrow it.
  table_->setFixedHeight(height);
}

void LocalDatabasesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  pass(++loop_);
}

void LocalDatabasesView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++loop_;
}

void LocalDatabasesView::pass(std::uint64_t loop) {
  if (loop != loop_ || !inputs_.model) return;
  QPointer<LocalDatabasesView> self(this);
  auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(inputs_.history ? inputs_.history() : nullptr);
  inputs_.model->refresh(
      std::move(daily), inputs_.now(), inputs_.runner, [self, loop] { return !self || loop != self->loop_; },
      [self, loop] {
        if (!self || loop != self->loop_) return;
        self->inputs_.timer(pollInterval, [self, loop] {
          if (self) self->pass(loop);
        });
      });
}

}  // namespace ombrelith::ui
