/*
 * Draws the card that lists which of the user's processes listen beyond this computer, with a
 * firewall line and a footer. The functions in OpenPortsTexts turn a reading, a snapshot and a set
 * of process ids into groups and sentences without touching widgets. Changes in the model, the
 * metrics or the projects all lead to one rebuild, which throws the rows away and lays them out
 * again from the current values. Showing the card starts the model's refresh and hiding it stops
 * that again.
 */
#include "UI/Pages/Network/OpenPortsCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Network/NetworkCardParts.h"
#include "Platform/DesktopEntries.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Pages/Network/FirewallTool.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Network/OpenPortsModel.h"
#include "UI/Shared/Projects/ProjectsModel.h"

namespace ombrelith::ui {

using NetworkCardParts::Ink;

namespace OpenPortsTexts {

// Gathers ports by process id, in the order in which each id first turns up. Ports 3000 of pid 7,
// 5432 of pid 9 and 3001 of pid 7 give two groups: pid 7 with 3000 and 3001, then pid 9 with 5432.
// A group is created only to take a port at once, so no returned group is empty.
std::vector<Group> groups(const std::vector<projects::OpenPort>& ports) {
  std::vector<Group> groups;
  for (const auto& port : ports) {
    auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.pid == port.pid; });
    if (found == groups.end()) {
      groups.push_back({port.pid, {}});
      // The push may have moved the vector's storage, which makes the old iterator invalid, so it
      // is taken afresh.
      found = std::prev(groups.end());
    }
    found->ports.push_back(port);
  }
  return groups;
}

// Counts port entries, not processes: one process listening on two ports adds two.
std::string header(std::size_t ports) {
  if (ports == 0) return uiText("None of your apps listen beyond this computer");
  return uiPlural("1 port other devices can reach", "%lld ports other devices can reach",
                  static_cast<std::int64_t>(ports));
}

// Goes from the process id to its sample, and from the sample's app id to the app. If there is no
// snapshot or either step finds nothing, the result is empty and the row falls back to the process
// name and a generic symbol. The identity is returned as a copy, so it doesn't depend on the
// snapshot afterwards.
std::optional<core::AppIdentity> identity(const Group& group, const core::Snapshot* snapshot) {
  if (!snapshot) return std::nullopt;
  const auto process = std::find_if(snapshot->processes.begin(), snapshot->processes.end(),
                                    [&](const core::ProcessSample& p) { return p.pid == group.pid; });
  if (process == snapshot->processes.end()) return std::nullopt;
  const auto app = std::find_if(snapshot->apps.begin(), snapshot->apps.end(),
                                [&](const core::AppAggregate& a) { return a.app.id == process->app; });
  if (app == snapshot->apps.end()) return std::nullopt;
  return app->app;
}

// Gives at most one note per group. The first port with an explanation of its own wins; the
// dev-server advice is used only when no port has one.
std::optional<std::string> hint(const Group& group, const std::set<std::int32_t>& devServerPIDs) {
  if (group.ports.empty()) return std::nullopt;
  for (const auto& port : group.ports)
    if (auto note = projects::OpenPortRules::explanation(group.ports.front().processName, port.port)) return note;
  if (devServerPIDs.contains(group.pid))
    return uiText("A dev server. Start it on 127.0.0.1 to keep it on this computer.");
  return std::nullopt;
}

// Ports 3000 and 8080 become ":3000 :8080", in the order of the reading.
std::string portsText(const Group& group) {
  std::string text;
  for (const auto& port : group.ports) {
    if (!text.empty()) text += ' ';
    text += ":" + std::to_string(port.port);
  }
  return text;
}

// The address of the first port speaks for the whole row, and "*" is worded as every network.
std::string addressText(const Group& group) {
  if (group.ports.empty()) return {};
  const auto& address = group.ports.front().address;
  if (address == "*") return uiText("every network");
  return uiText("on %@", address);
}

// Empty when the firewall's state is unknown, which sends rebuild to its other branch. An unknown
// stealth state is worded like stealth being off. The warning about accepted connections appears
// only if there are ports listed above it.
std::optional<std::string> firewallText(const projects::OpenPortsReading& reading) {
  if (!reading.firewallOn) return std::nullopt;
  const auto system = core::systemName();
  if (*reading.firewallOn)
    return reading.stealthOn.value_or(false) ? uiText("The %@ firewall is on, in stealth mode.", system)
                                             : uiText("The %@ firewall is on.", system);
  if (!reading.ports.empty())
    return uiText("The %@ firewall is off: any of these accept connections from your network.", system);
  return uiText("The %@ firewall is off.", system);
}

}  // namespace OpenPortsTexts

OpenPortsCard::OpenPortsCard(OpenPortsModel& model, OpenPortsCardContext context, QWidget* parent)
    : QWidget(parent), model_(model), context_(std::move(context)) {
  // A few desktop files looked for once: the tool does not come and go while the card lives.
  firewallTool_ = FirewallTool::find(platform::dataFoldersFromEnvironment());
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = NetworkCardParts::row(12);
  header->addWidget(NetworkCardParts::label(uiText("Open to the network"), Tokens::Typography::headline()));
  // This holder and body_ stay for the card's life while rebuild replaces what is in them, so the
  // title is laid out just once.
  count_ = new QWidget;
  count_->setLayout(NetworkCardParts::row(0));
  header->addWidget(count_, 1);
  column->addLayout(header);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(12);
  column->addLayout(body_);
  connect(&model_, &OpenPortsModel::readingChanged, this, &OpenPortsCard::rebuild);
  // Rows take their identities from each new snapshot.
  connect(&context_.metrics, &LiveMetrics::snapshotChanged, this, &OpenPortsCard::rebuild);
  // A listener's dev-server hint comes and goes with the projects' servers.
  connect(&context_.projects, &ProjectsModel::projectsChanged, this, &OpenPortsCard::rebuild);
  // Has to come after the holders exist, since rebuild empties their layouts first. Until a
  // reading arrives it shows the busy indicator.
  rebuild();
}

void OpenPortsCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A show event can come while the refresh is already running, which must not start a second one.
  if (!model_.isRefreshing()) model_.startRefresh();
}

void OpenPortsCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_.stopRefresh();
}

void OpenPortsCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void OpenPortsCard::rebuild() {
  const auto subheadline = Tokens::Typography::subheadline();
  const auto& reading = model_.reading();
  // Keeps a half-built card from being painted. Each way out has to turn updates on again: the
  // early return for a missing reading and the end of the method. A new return in between would
  // leave the card frozen.
  setUpdatesEnabled(false);
  discardLayoutItems(*count_->layout());
  discardLayoutItems(*body_);
  if (!reading) {
    body_->addWidget(NetworkCardParts::busyIndicator());
    setUpdatesEnabled(true);
    return;
  }
  auto* count =
      NetworkCardParts::label(OpenPortsTexts::header(reading->ports.size()), subheadline, Ink::secondary, true);
  count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  count_->layout()->addWidget(count);
  // Held in a local for the whole loop, so the raw pointer handed to identity stays valid and each
  // row is matched against the same snapshot.
  const auto snapshot = context_.metrics.snapshot();
  const auto devServers = context_.projects.serverPIDs();
  for (const auto& group : OpenPortsTexts::groups(reading->ports)) {
    const auto identity = OpenPortsTexts::identity(group, snapshot.get());
    // Reading front() relies on groups never returning a group without ports.
    const auto& processName = group.ports.front().processName;
    auto* row = NetworkCardParts::row(12);
    if (identity)
      row->addWidget(new AppIconView(*identity, 20), 0, Qt::AlignTop);
    else
      row->addWidget(NetworkCardParts::symbol("network", NetworkCardParts::inkColor(Ink::secondary), 20), 0,
                     Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* nameLine = NetworkCardParts::row(8);
    nameLine->addWidget(NetworkCardParts::label(identity ? identity->name : processName, Tokens::Typography::body()));
    // The process name is added only when it says something new: an app "Editor" running "node"
    // shows both, while an app "node" running "node" shows one.
    if (identity && identity->name != processName)
      nameLine->addWidget(NetworkCardParts::label(processName, Tokens::Typography::body(), Ink::secondary));
    nameLine->addStretch();
    names->addLayout(nameLine);
    row->addLayout(names, 1);
    auto* ports = new QVBoxLayout;
    ports->setSpacing(2);
    auto* portText = NetworkCardParts::label(OpenPortsTexts::portsText(group), Tokens::Typography::bodyMonospaced());
    portText->setAlignment(Qt::AlignRight);
    ports->addWidget(portText, 0, Qt::AlignRight);
    auto* address = NetworkCardParts::label(OpenPortsTexts::addressText(group), subheadline, Ink::secondary);
    ports->addWidget(address, 0, Qt::AlignRight);
    row->addLayout(ports);
    auto* entry = new QVBoxLayout;
    entry->setSpacing(2);
    entry->addLayout(row);
    // The hint under the names, across the row's width, so it wraps on a
    // narrow card.
    if (const auto hint = OpenPortsTexts::hint(group, devServers)) {
      auto* line = NetworkCardParts::label(*hint, subheadline, Ink::secondary, true);
      // The 20 of the icon plus the 12 of the row, so the hint begins below the names.
      line->setContentsMargins(32, 0, 0, 0);
      entry->addWidget(line);
    }
    body_->addLayout(entry);
  }
  if (const auto firewall = OpenPortsTexts::firewallText(*reading)) {
    // firewallText gives a sentence only if firewallOn holds a value, so it can be dereferenced
    // here.
    const bool on = *reading->firewallOn;
    auto* row = NetworkCardParts::row(12);
    row->addWidget(NetworkCardParts::symbol(on ? "checkmark.shield" : "shield.slash",
                                            on ? NetworkCardParts::inkColor(Ink::secondary)
                                               : Tokens::Colors::system(SystemColor::orange, desktopColorScheme()),
                                            16));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->setAlignment(Qt::AlignVCenter);
    words->addWidget(NetworkCardParts::label(*firewall, subheadline, Ink::primary, true));
    // With no tool found there is nothing for a button to open, so a sentence about the command
    // takes its place.
    if (!firewallTool_)
      words->addWidget(
          NetworkCardParts::label(FirewallTool::commandSentence("/etc"), subheadline, Ink::secondary, true));
    row->addLayout(words, 1);
    if (firewallTool_) {
      auto* settings = new QPushButton(QString::fromStdString(uiText("Firewall Settings…")));
      settings->setObjectName(QStringLiteral("firewallSettings"));
      settings->setFont(Tokens::Typography::subheadline());
      // The command is copied into the handler, so a click doesn't reach back into firewallTool_.
      // Its first word is the program and the rest are arguments, which is why the loop starts at
      // 1; the command needs at least that first word.
      connect(settings, &QPushButton::clicked, this, [command = firewallTool_->command] {
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
        // Started on its own: the tool's window is the user's from then on.
        if (!QProcess::startDetached(QString::fromStdString(command.front()), arguments))
          core::logger("ui", "network")->warn("the firewall tool {} could not be started", command.front());
      });
      row->addWidget(settings, 0, Qt::AlignVCenter);
    }
    body_->addLayout(row);
  } else {
    // Neither ufw nor firewalld answered: rules of the system's own
    // (nftables, iptables) are root's to read.
    auto* row = NetworkCardParts::row(12);
    row->addWidget(NetworkCardParts::symbol("lock.shield", NetworkCardParts::inkColor(Ink::secondary), 16));
    row->addWidget(NetworkCardParts::label(FirewallTool::unreadableText(), subheadline, Ink::secondary, true), 1);
    body_->addLayout(row);
  }
  body_->addWidget(NetworkCardParts::label(
      uiText("Your apps only. The system's own services, like an SSH server, run as other users and are not "
             "listed here."),
      subheadline, Ink::tertiary, true));
  // Turning updates back on also makes Qt schedule a repaint, so no separate update call is
  // needed.
  setUpdatesEnabled(true);
}

}  // namespace ombrelith::ui
