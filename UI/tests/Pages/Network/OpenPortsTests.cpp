/*
 * Checks how listening ports are grouped, worded and shown, and how the firewall's state and its
 * settings tool are found. A fake port source feeds a model whose reads and waits are held until
 * the test releases them, so each refresh runs step by step with no real delay. The texts are
 * tested as plain functions over hand-made groups. The card tests build real widgets over such a
 * model and look at the labels and buttons that come out.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <cstdlib>

#include "Core/Developer/ProjectSource.h"
#include "NetworkFakes.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Network/FirewallTool.h"
#include "UI/Pages/Network/OpenPortsCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Network/OpenPortsModel.h"
#include "UI/Shared/Projects/ProjectsModel.h"

namespace ombrelith::ui {
namespace open_ports_tests {

using namespace network_fakes;
using projects::OpenPort;
using T = core::ListeningPort::Transport;

// Answers as the model asks: without the firewall flag both firewall fields come back empty,
// whatever the test put in answer. A firewall value seen after such a pass can therefore only have
// been kept by the model.
struct Ports final : projects::OpenPortSource {
  projects::OpenPortsReading read(bool includingFirewall) override {
    asked.push_back(includingFirewall);
    auto reading = answer;
    if (!includingFirewall) reading.firewallOn = reading.stealthOn = std::nullopt;
    return reading;
  }
  projects::OpenPortsReading answer;
  // One entry for each read, in order, so a test sees both how often the source was read and
  // whether the firewall was included.
  std::vector<bool> asked;
};

TEST(OpenPortsTexts, GroupsByProcessInTheOrderOfFirstPorts) {
  // Process 20 comes first and third with another process between, so grouping has to gather by
  // pid and not just join neighbours. Its place is set by port 3000, the first one seen.
  const std::vector<OpenPort> ports{{20, "node", 3000, "192.168.1.2", T::tcp4},
                                    {10, "python3", 5000, "*", T::tcp4},
                                    {20, "node", 3001, "*", T::tcp6}};
  const auto groups = OpenPortsTexts::groups(ports);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].pid, 20);
  EXPECT_EQ(OpenPortsTexts::portsText(groups[0]), ":3000 :3001");
  EXPECT_EQ(OpenPortsTexts::addressText(groups[0]), "on 192.168.1.2") << "the first port's address only";
  EXPECT_EQ(OpenPortsTexts::addressText(groups[1]), "every network");
  EXPECT_EQ(OpenPortsTexts::header(0), "None of your apps listen beyond this computer");
  EXPECT_EQ(OpenPortsTexts::header(1), "1 port other devices can reach");
  EXPECT_EQ(OpenPortsTexts::header(2), "2 ports other devices can reach");
}

TEST(OpenPortsTexts, HintsKnownListenersThenDevServers) {
  // The second argument of hint holds the pids of known dev servers. The phone service is
  // recognised with that set empty, while node gets a hint only once 44 is in it.
  const OpenPortsTexts::Group phone{612, {{612, "kdeconnectd", 1716, "*", T::tcp6}}};
  EXPECT_TRUE(OpenPortsTexts::hint(phone, {})->starts_with("KDE Connect, "));
  const OpenPortsTexts::Group server{44, {{44, "node", 3000, "*", T::tcp4}}};
  EXPECT_FALSE(OpenPortsTexts::hint(server, {}));
  EXPECT_EQ(OpenPortsTexts::hint(server, {44}), "A dev server. Start it on 127.0.0.1 to keep it on this computer.");
}

TEST(OpenPortsTexts, FindsTheAppInTheSnapshot) {
  // The identity is found in two steps: pid 44 leads to a process sample, and that sample's app id
  // leads to the aggregate holding the full identity.
  core::Snapshot snapshot;
  core::ProcessSample process;
  process.pid = 44;
  process.app = "org.example.Editor";
  snapshot.processes = {process};
  core::AppAggregate aggregate;
  aggregate.app = app("org.example.Editor");
  snapshot.apps = {aggregate};
  const OpenPortsTexts::Group group{44, {{44, "node", 3000, "*", T::tcp4}}};
  EXPECT_EQ(OpenPortsTexts::identity(group, &snapshot)->id, "org.example.Editor");
  EXPECT_FALSE(OpenPortsTexts::identity(group, nullptr));
  // The process still names its app, but with no aggregate to match there is no identity to give.
  snapshot.apps.clear();
  EXPECT_FALSE(OpenPortsTexts::identity(group, &snapshot));
}

TEST(OpenPortsTexts, SaysTheFirewallStateOnlyWhenKnown) {
  projects::OpenPortsReading reading;
  EXPECT_FALSE(OpenPortsTexts::firewallText(reading));
  reading.firewallOn = false;
  EXPECT_TRUE(OpenPortsTexts::firewallText(reading)->ends_with("firewall is off."));
  // With at least one port listed, the sentence about a firewall that is off goes on to say what
  // that means for those ports.
  reading.ports = {{1, "x", 80, "*", T::tcp4}};
  EXPECT_TRUE(OpenPortsTexts::firewallText(reading)->ends_with(
      "firewall is off: any of these accept connections from your network."));
  reading.firewallOn = true;
  EXPECT_TRUE(OpenPortsTexts::firewallText(reading)->ends_with("firewall is on."));
}

TEST(OpenPortsModel, ReadsTheFirewallOnTheFirstPassAndCarriesItForward) {
  auto source = std::make_shared<Ports>();
  source->answer = {{{1, "x", 80, "*", T::tcp4}}, true, std::nullopt};
  OpenPortsModel model(source);
  ManualTiming timing;
  model.setTiming(timing.timing());
  QSignalSpy spy(&model, &OpenPortsModel::readingChanged);
  model.startRefresh();
  // startRefresh leaves the read held in timing; the source is asked and the reading set when
  // runRead lets it go.
  timing.runRead();
  ASSERT_TRUE(model.reading());
  EXPECT_EQ(model.reading()->firewallOn, true);
  ASSERT_EQ(timing.waits.size(), 1u);
  EXPECT_EQ(timing.waits[0].first, std::chrono::seconds(30));
  timing.fireWait();
  timing.runRead();
  EXPECT_EQ(source->asked, (std::vector<bool>{true, false}));
  EXPECT_EQ(model.reading()->firewallOn, true) << "carried from the first pass";
  // The second pass brings no firewall value. The model fills in the earlier true before
  // comparing, so both readings are equal and no second signal is sent.
  EXPECT_EQ(spy.count(), 1) << "an equal reading is kept quietly";
  model.stopRefresh();
  // A wait that ends after stopRefresh must not queue another read.
  timing.fireWait();
  EXPECT_TRUE(timing.reads.empty());
  model.startRefresh();
  // Still two, because the new read is queued but has not run yet.
  EXPECT_EQ(source->asked.size(), 2u);
  timing.runRead();
  EXPECT_EQ(source->asked.back(), true) << "a new showing reads the firewall again";
}

struct ServerList final : core::ProjectSource {
  std::expected<std::vector<core::Project>, core::ProjectSourceError> projects() override { return answer; }
  std::vector<core::Project> answer;
};

// Counts labels at every depth below the widget whose whole text matches, so a hint shown on two
// rows would count twice.
int labelsReading(const QWidget& widget, const QString& text) {
  int count = 0;
  for (const auto* label : widget.findChildren<QLabel*>())
    if (label->text() == text) ++count;
  return count;
}

TEST(OpenPortsCard, NamesADevServerOfTheProjectsAndFollowsTheirList) {
  auto ports = std::make_shared<Ports>();
  ports->answer = {{{4501, "ledger", 3000, "*", T::tcp6}, {77, "python3", 8080, "*", T::tcp4}}, false, false};
  OpenPortsModel model(ports);
  ManualTiming timing;
  model.setTiming(timing.timing());
  model.startRefresh();
  timing.runRead();
  auto servers = std::make_shared<ServerList>();
  ProjectsModel projects(servers);
  // Runs the projects' work at once on the calling thread, so refresh needs no worker here.
  projects.setRunner([](std::function<void()> work) { work(); });
  LiveMetrics metrics(nullptr, false);
  OpenPortsCard card(model, {metrics, projects});
  const auto hint = QStringLiteral("A dev server. Start it on 127.0.0.1 to keep it on this computer.");
  EXPECT_EQ(labelsReading(card, hint), 0) << "no projects read yet";

  core::DevServer server;
  server.pid = 4501;
  server.ports = {3000};
  servers->answer = {core::Project("/home/ana/ledger", "ledger", {server})};
  projects.refresh();
  // Lets the event loop deliver what refresh posted, so that the card sees the new list before its
  // labels are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(projects.serverPIDs(), (std::set<std::int32_t>{4501}));
  EXPECT_EQ(labelsReading(card, hint), 1) << "the ledger's row alone, as soon as the projects' list changes";
}

TEST(FirewallTool, FindsTheToolByItsDesktopEntry) {
  const ombrelith::testing::TestFolder home, system;
  std::vector<std::filesystem::path> folders{home.path(), system.path()};
  EXPECT_EQ(FirewallTool::find(folders), std::nullopt);
  // The second folder is searched too: the home folder is still empty at this point.
  system.write("applications/firewall-config.desktop", "[Desktop Entry]\nName=Firewall\nExec=firewall-config\n");
  EXPECT_EQ(FirewallTool::find(folders), (FirewallTool::Tool{"firewall-config", {"firewall-config"}}));
  // Once both entries exist in the same folder gufw wins over firewall-config. The %f placeholder
  // of its Exec line is dropped from the command.
  system.write("applications/gufw.desktop", "[Desktop Entry]\nName=Firewall Configuration\nExec=gufw %f\n");
  EXPECT_EQ(FirewallTool::find(folders), (FirewallTool::Tool{"gufw", {"gufw"}}));
  // The user's own entry hiding gufw leaves firewall-config.
  home.write("applications/gufw.desktop", "[Desktop Entry]\nName=Firewall Configuration\nHidden=true\n");
  EXPECT_EQ(FirewallTool::find(folders)->desktopID, "firewall-config");
}

TEST(FirewallTool, CommandOfTheFirewallInstalled) {
  const ombrelith::testing::TestFolder etc;
  // An empty folder gives the ufw command; the firewalld configuration file written below switches
  // the sentence to firewall-cmd.
  EXPECT_EQ(FirewallTool::commandSentence(etc.path()),
            "To see its rules, run “sudo ufw status verbose” in a terminal.");
  etc.write("firewalld/firewalld.conf", "DefaultZone=public\n");
  EXPECT_EQ(FirewallTool::commandSentence(etc.path()),
            "To see its rules, run “sudo firewall-cmd --list-all” in a terminal.");
}

TEST(OpenPortsCard, FirewallRowLeadsToTheToolOrSaysWhatCannotBeRead) {
  // Stands in for the user's data folder through XDG_DATA_HOME, which is set before the first card
  // is built and removed once both have been checked.
  const ombrelith::testing::TestFolder data;
  data.write("applications/gufw.desktop", "[Desktop Entry]\nName=Firewall Configuration\nExec=gufw\n");
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  auto servers = std::make_shared<ServerList>();
  ProjectsModel projects(servers);
  LiveMetrics metrics(nullptr, false);
  // Builds a fresh model and card for one firewall state and returns whether the settings button
  // exists and how many labels say the state can't be read. The card is declared after the model
  // it refers to, so it is destroyed first.
  auto shown = [&](std::optional<bool> firewallOn) {
    auto ports = std::make_shared<Ports>();
    ports->answer = {{}, firewallOn, std::nullopt};
    auto model = std::make_unique<OpenPortsModel>(ports);
    ManualTiming timing;
    model->setTiming(timing.timing());
    model->startRefresh();
    timing.runRead();
    auto card = std::make_unique<OpenPortsCard>(*model, OpenPortsCardContext{metrics, projects});
    const bool button = card->findChild<QPushButton*>(QStringLiteral("firewallSettings")) != nullptr;
    const int unreadable = labelsReading(*card, QString::fromStdString(FirewallTool::unreadableText()));
    return std::pair{button, unreadable};
  };
  EXPECT_EQ(shown(true), (std::pair{true, 0}));
  EXPECT_EQ(shown(std::nullopt), (std::pair{false, 1})) << "only nftables or iptables rules, or none";
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace open_ports_tests
}  // namespace ombrelith::ui
