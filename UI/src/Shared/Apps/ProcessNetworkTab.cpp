/*
 * Shows a process's sockets in two read-only tables, remote connections above and listening
 * sockets below, each with a count and a message for when it is empty. show() stores a read and
 * fill() rebuilds both tables from it. Where the setting allows, a connection's last column offers
 * to look up the remote address's name. Pressing it goes through pressLookUp() to the
 * HostNameLookup, whose changed signal runs fill() again, so a cell moves from button to progress
 * bar to result without state of its own. fill() sets connectionRows_ and the column's visibility
 * before it calls lookupState(), which reads both.
 */
#include "UI/Shared/Apps/ProcessNetworkTab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Foundation/Texts.h"
#include "Shared/Apps/ProcessDetailsParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Apps/AppConnectionsView.h"
#include "UI/Shared/Apps/ProcessDetailsModel.h"
#include "UI/Shared/Apps/UnreadableNotice.h"

namespace ombrelith::ui {

using namespace process_details;

namespace {

// Common setup for both tables. Rows can be neither selected nor edited, and the table takes no
// focus. It is created without a parent; the layout it is added to gives it one.
QTableWidget* socketTable(const QStringList& titles) {
  auto* table = new QTableWidget(0, static_cast<int>(titles.size()));
  table->setHorizontalHeaderLabels(titles);
  table->verticalHeader()->hide();
  table->setAlternatingRowColors(true);
  paintAlternateRows(table);
  table->setShowGrid(false);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setFocusPolicy(Qt::NoFocus);
  return table;
}

// The label is a child of the viewport and in no layout, so it keeps no size of its own accord:
// placeOverlay() must run at each refill.
QLabel* overlay(QTableWidget* table, const std::string& text) {
  auto* label = plainLabel(text, Tokens::Typography::body(), true);
  label->setAlignment(Qt::AlignCenter);
  label->setParent(table->viewport());
  label->hide();
  return label;
}

void placeOverlay(QLabel* label, QTableWidget* table, bool visible) {
  // The lower bound keeps the text readable while the viewport is still small, for instance before
  // the first layout. A viewport of 100 by 30 gives a label of 200 by 40, and one of 640 by 300 is
  // used as it is.
  label->resize(table->viewport()->size().expandedTo(QSize(200, 40)));
  label->setVisible(visible);
}

// Returns the row for the caller to add to a layout, and hands back through detail the label that
// fill() later writes the count into.
QHBoxLayout* sectionTitle(const std::string& title, QLabel*& detail) {
  auto* row = new QHBoxLayout;
  row->setSpacing(static_cast<int>(Tokens::Spacing::s));
  row->addWidget(plainLabel(title, Tokens::Typography::headline(), false));
  detail = plainLabel({}, Tokens::Typography::subheadline(), true);
  row->addWidget(detail);
  row->addStretch(1);
  return row;
}

QTableWidgetItem* item(const std::string& text, const QFont& font, bool secondary) {
  auto* cell = new QTableWidgetItem(QString::fromStdString(text));
  cell->setFont(font);
  if (secondary) cell->setForeground(secondaryColor());
  return cell;
}

}  // namespace

// names is kept as a reference and must outlive the tab. allowsLookups may be empty, which fill()
// treats as a refusal; otherwise it is asked again at each fill, so a changed setting takes effect
// with the next one.
ProcessNetworkTab::ProcessNetworkTab(HostNameLookup& names, std::function<bool()> allowsLookups, QWidget* parent)
    : QWidget(parent), names_(names), allowsLookups_(std::move(allowsLookups)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget;
  outer->addWidget(stack_);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::m));
  column->addLayout(sectionTitle(uiText("Connections"), connectionsDetail_));
  connections_ = socketTable({QString::fromStdString(uiText("Remote")), QString::fromStdString(uiText("Protocol")),
                              QString::fromStdString(uiText("State")), QString::fromStdString(uiText("Local")),
                              QString()});
  auto* header = connections_->horizontalHeader();
  // The remote column is the one the user can resize. Its width is set here and not in fill(), so
  // a refill keeps what the user chose.
  header->setSectionResizeMode(0, QHeaderView::Interactive);
  connections_->setColumnWidth(0, 220);
  header->setSectionResizeMode(1, QHeaderView::Fixed);
  connections_->setColumnWidth(1, 52);
  header->setSectionResizeMode(2, QHeaderView::Fixed);
  connections_->setColumnWidth(2, 110);
  header->setSectionResizeMode(3, QHeaderView::Stretch);
  header->setSectionResizeMode(4, QHeaderView::Fixed);
  connections_->setColumnWidth(4, 130);
  column->addWidget(connections_, 1);
  noConnections_ = overlay(connections_, uiText("No open connections"));

  column->addLayout(sectionTitle(uiText("Listening"), listeningDetail_));
  listening_ = socketTable({QString::fromStdString(uiText("Address")), QString::fromStdString(uiText("Protocol")),
                            QString::fromStdString(uiText("Reachable from"))});
  listening_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  listening_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  listening_->setColumnWidth(1, 52);
  listening_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  listening_->setMaximumHeight(150);
  column->addWidget(listening_);
  notListening_ = overlay(listening_, uiText("Not listening on any port"));
  stack_->addWidget(page);
  // The page order matters: show() picks index 0 for the tables and 1 for this notice, and
  // showsNotice() tests for 1.
  stack_->addWidget(new UnreadableNotice(UnreadableNotice::What::sockets));

  // A finished or newly started lookup redraws from the stored details_, with no new read of the
  // process. The tab is the context object, so the connection ends with it even though names_
  // lives on.
  connect(&names_, &HostNameLookup::changed, this, [this] { fill(); });
}

void ProcessNetworkTab::show(const projects::ProcessDetails& details) {
  details_ = details;
  stack_->setCurrentIndex(details.isReadable ? 0 : 1);
  // Runs for an unreadable process too, so the tables behind the notice do not keep the previous
  // read's rows.
  fill();
}

bool ProcessNetworkTab::showsNotice() const { return stack_->currentIndex() == 1; }
QString ProcessNetworkTab::connectionsDetail() const { return connectionsDetail_->text(); }
QString ProcessNetworkTab::listeningDetail() const { return listeningDetail_->text(); }

// Gives the content of a row's lookup cell: empty for no cell, “busy” during a lookup, otherwise
// the text to show. An out-of-range row, a hidden column, a socket without a remote address and an
// address whose name is already known all give an empty string.
QString ProcessNetworkTab::lookupState(int row) const {
  if (row < 0 || row >= static_cast<int>(connectionRows_.size()) || connections_->isColumnHidden(4)) return {};
  const auto& address = connectionRows_[row].remoteAddress;
  if (!address || names_.names().contains(*address)) return {};
  // An untranslated marker that fill() compares with and replaces by a progress bar; it is not
  // shown to the user.
  if (names_.isInFlight(*address)) return QStringLiteral("busy");
  if (names_.isUnnamed(*address)) return QString::fromStdString(uiText("No name"));
  return QString::fromStdString(uiText("Look Up Name"));
}

// The click arrives queued, so a refill may have shortened the list in the meantime; the range
// check covers that.
void ProcessNetworkTab::pressLookUp(int row) {
  if (row < 0 || row >= static_cast<int>(connectionRows_.size())) return;
  // A copy: the lookup's change signal refills the rows.
  if (const auto address = connectionRows_[row].remoteAddress) names_.lookUp(*address);
}

void ProcessNetworkTab::fill() {
  const bool lookups = allowsLookups_ && allowsLookups_();
  // Kept as a member because lookupState() and pressLookUp() resolve their row numbers through it
  // after the fill. The order of the rows here is the order in the table.
  connectionRows_ = details_.remoteSockets();
  connectionsDetail_->setText(
      QString::fromStdString(ProcessDetailsTexts::socketCountText(static_cast<std::int64_t>(connectionRows_.size()))));
  // Has to come before the loop, since lookupState() answers with an empty string while this
  // column is hidden.
  connections_->setColumnHidden(4, !lookups);
  connections_->setRowCount(static_cast<int>(connectionRows_.size()));
  for (int row = 0; row < static_cast<int>(connectionRows_.size()); ++row) {
    const auto& socket = connectionRows_[row];
    // The endpoint, and under it a name found earlier (whatever the setting).
    std::string remote = socket.remoteEndpoint().value_or("–");
    if (socket.remoteAddress)
      if (const auto name = names_.names().find(*socket.remoteAddress); name != names_.names().end())
        remote += "\n" + name->second;
    auto* remoteItem = item(remote, Tokens::Typography::bodyMonospaced(), false);
    connections_->setItem(row, 0, remoteItem);
    connections_->setItem(row, 1, item(ProcessDetailsTexts::protocolText(socket), Tokens::Typography::body(), false));
    // An empty optional compares unequal, so a socket without a TCP state is not established. The
    // cell is dimmed only for a state that is present and not established; the dash for a missing
    // state keeps the normal colour.
    const bool established = socket.state == projects::TCPState::established;
    connections_->setItem(row, 2,
                          item(socket.state ? projects::title(*socket.state) : "–", Tokens::Typography::body(),
                               socket.state && !established));
    connections_->setItem(row, 3, item(socket.localEndpoint(), Tokens::Typography::bodyMonospaced(), true));
    // Cell widgets are separate from items, so setItem() does not remove them. Without this a row
    // would keep its old button after the name was found or lookups were turned off.
    connections_->removeCellWidget(row, 4);
    const QString state = lookupState(row);
    if (lookups && socket.remoteAddress && !state.isEmpty()) {
      QWidget* cell = nullptr;
      if (state == QStringLiteral("busy")) {
        auto* busy = new QProgressBar;
        // An equal minimum and maximum of 0 makes the bar an indeterminate one, as a lookup has no
        // measurable progress.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setMaximumSize(60, 8);
        cell = busy;
      } else if (names_.isUnnamed(*socket.remoteAddress)) {
        cell = plainLabel(uiText("No name"), Tokens::Typography::subheadline(), true);
      } else {
        auto* button = new QPushButton(state);
        button->setFont(Tokens::Typography::subheadline());
        button->setToolTip(plainToolTip(uiText(
            "Asks your DNS server for this address's name. That request leaves your computer.")));
        // Queued: the lookup's change rebuilds the cells, this button among them.
        connect(button, &QPushButton::clicked, this, [this, row] { pressLookUp(row); }, Qt::QueuedConnection);
        cell = button;
      }
      // The table takes ownership of the widget and deletes it when the cell is cleared or the row
      // goes.
      connections_->setCellWidget(row, 4, cell);
    }
  }
  // Needed after each fill: rows with a found name are two lines high, and a row reused for
  // another socket may need only one.
  connections_->resizeRowsToContents();
  placeOverlay(noConnections_, connections_, connectionRows_.empty());

  // A local list is enough here, since nothing refers back to a listening row once its cells are
  // written.
  const auto listening = ProcessDetailsTexts::listeningSockets(details_);
  listeningDetail_->setText(
      QString::fromStdString(ProcessDetailsTexts::portCountText(static_cast<std::int64_t>(listening.size()))));
  listening_->setRowCount(static_cast<int>(listening.size()));
  for (int row = 0; row < static_cast<int>(listening.size()); ++row) {
    const auto& socket = listening[row];
    listening_->setItem(row, 0, item(socket.localEndpoint(), Tokens::Typography::bodyMonospaced(), false));
    listening_->setItem(row, 1, item(ProcessDetailsTexts::protocolText(socket), Tokens::Typography::body(), false));
    listening_->setItem(row, 2, item(ProcessDetailsTexts::reachability(socket), Tokens::Typography::body(), true));
  }
  placeOverlay(notListening_, listening_, listening.empty());
}

}  // namespace ombrelith::ui
