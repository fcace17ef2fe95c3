/*
 * Shows an app's network connections in a dialog that refreshes itself while it is visible, and
 * looks up host names on request. Reads and lookups go through the runner, and their results are
 * queued back to the interface thread, which alone changes the widgets and the lookup's sets.
 * Showing the dialog starts a read; each result that is still current fills the table and
 * schedules the next read. A pass number ties these steps together, so hiding the dialog or
 * starting another read makes older work fall away. Every change in the name lookup fills the
 * table again.
 */
#include "UI/Shared/Apps/AppConnectionsView.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Apps/CapsuleTag.h"

namespace ombrelith::ui {

namespace app_connections {

// The values are column indexes, and count, being last, is the number of columns. The header
// labels in the constructor must keep the same order.
enum Column { remote, protocol, state, sockets, pids, lookup, count };

template <class Work>
void onInterfaceThread(Work work) {
  // Queued even when the caller is already on the application object's thread, so the work runs
  // later from the event loop and never inside the call.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace app_connections

// ---- Host names -------------------------------------------------------------

HostNameLookup::HostNameLookup(std::shared_ptr<projects::ProcessDetailsSource> source, Runner runner, QObject* parent)
    : QObject(parent), source_(std::move(source)), runner_(std::move(runner)) {}

// Asks for an address at most once: a known name, an earlier answer without a name and a request
// under way all return early. An unnamed address is therefore not retried while this object lives.
void HostNameLookup::lookUp(const std::string& address) {
  if (names_.contains(address) || unnamed_.contains(address) || inFlight_.contains(address) || !source_) return;
  // Recorded before the signal, so the table filled in response already shows the request as
  // running instead of offering the button again.
  inFlight_.insert(address);
  emit changed();
  QPointer<HostNameLookup> self(this);
  // The work holds its own copies of the source and the address. self is only passed along here
  // and is tested on the interface thread, since a QPointer can't guard against deletion on
  // another thread.
  runner_([self, source = source_, address] {
    auto name = source->hostName(address);
    app_connections::onInterfaceThread([self, address, name = std::move(name)] {
      if (!self) return;
      // Leaves the in-flight set and enters one of the other two before the signal, so listeners
      // see the final state.
      self->inFlight_.erase(address);
      if (name)
        self->names_[address] = *name;
      else
        self->unnamed_.insert(address);
      emit self->changed();
    });
  });
}

// ---- The sheet ------------------------------------------------------------------

std::string AppConnectionsView::summary(bool hasLoaded, const std::vector<projects::Connection>& connections) {
  if (!hasLoaded) return uiText("Looking…");
  // A set counts each remote address once: three connections, two of them to the same address,
  // read as 3 endpoints on 2 hosts.
  std::set<std::string> hosts;
  for (const auto& connection : connections) hosts.insert(connection.remoteAddress);
  const auto endpoints = static_cast<std::int64_t>(connections.size());
  const auto hostCount = static_cast<std::int64_t>(hosts.size());
  return uiText("%@ on %@", uiPlural("%lld endpoint", "%lld endpoints", endpoints, endpoints),
                uiPlural("%lld host", "%lld hosts", hostCount, hostCount));
}

// names_ is built from the members source_ and runner_, because the parameters have been moved
// from by then. Both must stay declared before names_ in the class, as members are initialised in
// declaration order.
AppConnectionsView::AppConnectionsView(std::string appName, std::vector<std::int32_t> pids,
                                       std::shared_ptr<projects::ProcessDetailsSource> source, Runner runner,
                                       std::function<bool()> allowsLookups, QWidget* parent)
    : QDialog(parent),
      appName_(std::move(appName)),
      pids_(std::move(pids)),
      source_(std::move(source)),
      runner_(std::move(runner)),
      allowsLookups_(std::move(allowsLookups)),
      names_(source_, runner_) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("%@ connections", appName_)));
  resize(640, 420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(8);
  title_ = cardLabel(uiText("%@ connections", appName_), Tokens::Typography::headline(), false);
  summary_ = cardLabel(summary(false, {}), cardDigitsFont(Tokens::Typography::subheadline()), true);
  titleLine->addWidget(title_, 0, Qt::AlignBaseline);
  titleLine->addWidget(summary_, 0, Qt::AlignBaseline);
  titleLine->addStretch();
  column->addLayout(titleLine);

  stack_ = new QStackedWidget;
  table_ = new QTableWidget(0, app_connections::count);
  // The last heading is left blank, as its column holds only lookup buttons and their outcomes.
  table_->setHorizontalHeaderLabels({QString::fromStdString(uiText("Remote")),
                                     QString::fromStdString(uiText("Protocol")),
                                     QString::fromStdString(uiText("State")), QString::fromStdString(uiText("Sockets")),
                                     QString::fromStdString(uiText("PIDs")), QString()});
  table_->verticalHeader()->hide();
  table_->setAlternatingRowColors(true);
  table_->setShowGrid(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setWordWrap(false);
  // The small text of a dense table, so the columns keep their widths.
  table_->setFont(Tokens::Typography::subheadline());
  {
    // The table in the scheme's colours, its alternate rows a shade off.
    const auto card = Tokens::Colors::cardBackground(scheme);
    auto tablePalette = Tokens::Colors::palette(scheme);
    tablePalette.setColor(QPalette::Base, card);
    tablePalette.setColor(QPalette::AlternateBase, Tokens::Colors::mix(card, Tokens::Colors::label(scheme), 0.05));
    tablePalette.setColor(QPalette::Text, Tokens::Colors::label(scheme));
    table_->setPalette(tablePalette);
  }
  auto* header = table_->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Remote takes what the other columns leave. They add up to 428, so at the opening width of 640,
  // less 32 for margins, it gets about 180, and about 300 while the lookup column is hidden.
  header->setSectionResizeMode(app_connections::remote, QHeaderView::Stretch);
  table_->setColumnWidth(app_connections::protocol, 68);
  table_->setColumnWidth(app_connections::state, 100);
  table_->setColumnWidth(app_connections::sockets, 60);
  table_->setColumnWidth(app_connections::pids, 80);
  table_->setColumnWidth(app_connections::lookup, 120);
  // The table is page 0 and the empty state, added later, page 1; fillTable and showsEmptyState
  // rely on these indexes.
  stack_->addWidget(table_);

  auto* empty = new QWidget;
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch();
  auto* emptyTitle = new CenteredIconLabel("network.slash", QString::fromStdString(uiText("No connections")));
  emptyTitle->setScheme(scheme);
  emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
  emptyDescription_ =
      cardLabel(uiText("%@ isn't connected to anything right now.", appName_), Tokens::Typography::body(), true);
  emptyDescription_->setAlignment(Qt::AlignHCenter);
  emptyDescription_->setWordWrap(true);
  emptyColumn->addWidget(emptyDescription_);
  emptyColumn->addStretch();
  stack_->addWidget(empty);
  column->addWidget(stack_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  auto* done = buttons->button(QDialogButtonBox::Ok);
  done->setText(QString::fromStdString(uiText("Done")));
  done->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  column->addWidget(buttons);

  connect(&names_, &HostNameLookup::changed, this, &AppConnectionsView::fillTable);
  // Set before the first fill, which uses it to hide or show the lookup column. An empty function
  // counts as not allowed.
  lookups_ = allowsLookups_ && allowsLookups_();
  fillTable();
}

AppConnectionsView::~AppConnectionsView() { *alive_ = false; }

QString AppConnectionsView::titleText() const { return title_->text(); }
QString AppConnectionsView::summaryText() const { return summary_->text(); }
bool AppConnectionsView::showsEmptyState() const { return stack_->currentIndex() == 1; }
int AppConnectionsView::columnsShown() const {
  int shown = 0;
  for (int column = 0; column < table_->columnCount(); ++column) shown += table_->isColumnHidden(column) ? 0 : 1;
  return shown;
}

void AppConnectionsView::setPIDs(std::vector<std::int32_t> pids) {
  // The comparison heeds order, so the same ids in another order count as a change. While the
  // dialog is hidden the ids are only stored, and the next showEvent reads with them.
  if (pids == pids_) return;
  pids_ = std::move(pids);
  if (isVisible()) read();
}

void AppConnectionsView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  read();
}

void AppConnectionsView::hideEvent(QHideEvent* event) {
  // Reading stops with the sheet: a pending read finds another pass.
  ++pass_;
  QDialog::hideEvent(event);
}

void AppConnectionsView::read() {
  // Each read takes a new number, which outdates everything started before it. If read 4 is under
  // way when setPIDs starts read 5, the result of 4 finds pass_ at 5 and is dropped without
  // scheduling another, so only one chain of reads goes on.
  const auto pass = ++pass_;
  if (!source_) return;
  QPointer<AppConnectionsView> self(this);
  // The ids are copied into the work, so pids_ can change on the interface thread meanwhile.
  runner_([self, source = source_, pids = pids_, pass] {
    auto connections = source->connections(pids);
    app_connections::onInterfaceThread([self, pass, connections = std::move(connections)]() mutable {
      if (!self || self->pass_ != pass) return;
      self->apply(std::move(connections));
      // Scheduled only after the result is applied, so the wait starts at the end of a read and a
      // slow one doesn't pile up with the next.
      self->scheduleRead(pass);
    });
  });
}

void AppConnectionsView::scheduleRead(std::uint64_t pass) {
  std::weak_ptr<bool> alive = alive_;
  QPointer<AppConnectionsView> self(this);
  // The timer's callback does nothing but queue the real check, so the dialog and its pass number
  // are examined on the interface thread alone.
  platform::ContinuousTimer::shared().after(std::chrono::seconds(readSeconds), [alive, self, pass] {
    app_connections::onInterfaceThread([alive, self, pass] {
      if (alive.expired() || !self || self->pass_ != pass) return;
      self->read();
    });
  });
}

void AppConnectionsView::apply(std::vector<projects::Connection> connections) {
  connections_ = std::move(connections);
  hasLoaded_ = true;
  // Asked again with every result, so a changed setting takes effect at the next refresh without
  // reopening the dialog.
  lookups_ = allowsLookups_ && allowsLookups_();
  fillTable();
}

void AppConnectionsView::fillTable() {
  using namespace app_connections;
  const auto scheme = desktopColorScheme();
  summary_->setText(QString::fromStdString(summary(hasLoaded_, connections_)));
  // The empty state needs a finished read that found nothing; until then the bare table stands
  // beside the summary that says it is still looking.
  stack_->setCurrentIndex(hasLoaded_ && connections_.empty() ? 1 : 0);
  table_->setColumnHidden(lookup, !lookups_);
  // Rows are reused between fills. A shorter list drops the surplus rows, and the cells of the
  // rest are replaced below; the table owns the items and widgets it is given and disposes of the
  // old ones.
  table_->setRowCount(static_cast<int>(connections_.size()));
  for (int row = 0; row < static_cast<int>(connections_.size()); ++row) {
    const auto& connection = connections_[static_cast<std::size_t>(row)];
    // The remote cell: the endpoint, its name once found, and the tag of a
    // connection to this computer.
    auto* remoteCell = new QWidget;
    auto* remoteLine = new QHBoxLayout(remoteCell);
    remoteLine->setContentsMargins(4, 0, 4, 0);
    remoteLine->setSpacing(8);
    auto* endpoint = new QVBoxLayout;
    endpoint->setSpacing(0);
    auto* endpointText = cardLabel(connection.endpoint(), Tokens::Typography::subheadlineMonospaced(), false);
    endpointText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    endpoint->addWidget(endpointText);
    // Names are kept by address, so one lookup labels each row with that remote address, also
    // after later refreshes.
    if (const auto name = names_.names().find(connection.remoteAddress); name != names_.names().end())
      endpoint->addWidget(cardLabel(name->second, Tokens::Typography::subheadline(), true));
    remoteLine->addLayout(endpoint);
    if (connection.isLoopback()) remoteLine->addWidget(new CapsuleTag(uiText("This computer")));
    remoteLine->addStretch();
    table_->setCellWidget(row, remote, remoteCell);

    auto* transport = new QTableWidgetItem(
        connection.transport == projects::SocketTransport::tcp ? QStringLiteral("TCP") : QStringLiteral("UDP"));
    table_->setItem(row, protocol, transport);
    // A missing state never equals established, so the colour test below names both cases: these
    // two get the full label colour, and states such as a closing one the secondary colour.
    const bool established = connection.state == projects::TCPState::established;
    auto* stateItem = new QTableWidgetItem(
        QString::fromStdString(connection.state ? projects::title(*connection.state) : std::string("\u2013")));
    stateItem->setForeground(!connection.state || established ? Tokens::Colors::label(scheme)
                                                              : Tokens::Colors::secondaryLabel(scheme));
    table_->setItem(row, state, stateItem);
    auto* socketItem = new QTableWidgetItem(QString::number(connection.socketCount));
    socketItem->setFont(cardDigitsFont(Tokens::Typography::subheadline()));
    table_->setItem(row, sockets, socketItem);
    QStringList pidTexts;
    for (auto pid : connection.pids) pidTexts << QString::number(pid);
    auto* pidItem = new QTableWidgetItem(pidTexts.join(QStringLiteral(", ")));
    pidItem->setFont(Tokens::Typography::subheadlineMonospaced());
    pidItem->setForeground(Tokens::Colors::secondaryLabel(scheme));
    // The column is narrow, so the tooltip carries the whole list when the cell cuts it off.
    pidItem->setToolTip(pidItem->text());
    table_->setItem(row, pids, pidItem);

    QWidget* lookupCell = nullptr;
    const auto& address = connection.remoteAddress;
    // The cell stays empty when lookups are off or the name is already shown in the remote cell.
    // Otherwise it holds dots while a request runs, a note when no name was found, or the button.
    if (lookups_ && !names_.names().contains(address)) {
      if (names_.isInFlight(address)) {
        lookupCell = cardLabel("…", Tokens::Typography::subheadline(), true);
      } else if (names_.isUnnamed(address)) {
        lookupCell = cardLabel(uiText("No name"), Tokens::Typography::subheadline(), true);
      } else {
        auto* button = new QPushButton(QString::fromStdString(uiText("Look Up Name")));
        button->setFont(Tokens::Typography::subheadline());
        button->setToolTip(QString::fromStdString(
            uiText("Asks your DNS server for this address's name. That request leaves your computer.")));
        // The address is captured as a copy, because the next read replaces connections_ and a
        // reference into it would dangle.
        connect(button, &QPushButton::clicked, this, [this, address] { names_.lookUp(address); });
        lookupCell = button;
      }
    }
    // Removing matters because of the reused rows: without it a row could keep the button of the
    // connection it showed before.
    if (lookupCell)
      table_->setCellWidget(row, lookup, lookupCell);
    else
      table_->removeCellWidget(row, lookup);
  }
  // Runs last, since a remote cell with a name has two lines and needs a taller row.
  table_->resizeRowsToContents();
}

}  // namespace ombrelith::ui
