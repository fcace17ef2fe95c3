/*
 * Tests the details of a single process from the model up to its tabs: walking between processes,
 * reads that come late or find the process gone, name lookups, the trail of recent figures, and
 * the texts, menus and tables. The model gets a runner that only queues its jobs, so a test
 * decides when a read or lookup is answered by calling runJobs. Calling load, open or lookUp
 * therefore shows the waiting state first and the result only afterwards. The tabs are fed plain
 * detail records and callbacks, and what they show is read back from their widgets.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <map>

#include "Core/Foundation/Date.h"
#include "Projects/ProcessRecords.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Apps/ProcessDetailsModel.h"
#include "UI/Shared/Apps/ProcessFilesTab.h"
#include "UI/Shared/Apps/ProcessNetworkTab.h"
#include "UI/Shared/Apps/ProcessOverviewTab.h"

namespace ombrelith::ui {
namespace process_details_tests {

using projects::ProcessDetails;
using projects::SocketEntry;
using projects::SocketTransport;
using projects::TCPState;

// Answers from a table of processes (absent: gone) and counts name lookups.
class TableSource final : public projects::ProcessDetailsSource {
 public:
  // Tests erase an entry to make a process exit and put it back to make it return.
  std::map<std::int32_t, ProcessDetails> processes;
  std::map<std::string, std::string> hostNames;
  std::map<std::string, int> lookups;
  std::optional<ProcessDetails> details(std::int32_t pid) override {
    const auto found = processes.find(pid);
    if (found == processes.end()) return std::nullopt;
    return found->second;
  }
  std::vector<projects::Connection> connections(const std::vector<std::int32_t>&) override { return {}; }
  std::optional<std::string> hostName(const std::string& address) override {
    // Counts per address and before the search, so an address without a name is counted as well.
    ++lookups[address];
    const auto found = hostNames.find(address);
    if (found == hostNames.end()) return std::nullopt;
    return found->second;
  }
};

// A record with no files, sockets or arguments; tests add what they need. Passing false for
// readable gives a process whose details may not be read.
ProcessDetails process(std::int32_t pid, const std::string& name, bool readable = true) {
  ProcessDetails details;
  details.pid = pid;
  details.name = name;
  details.isReadable = readable;
  return details;
}

class ProcessDetailsFixture : public ::testing::Test {
 protected:
  ProcessDetailsFixture() {
    source->processes[4242] = process(4242, "node");
    source->processes[100] = process(100, "bash");
    // Unreadable, as another user's process would be.
    source->processes[1] = process(1, "systemd", false);
  }
  // Reads wait until the test runs them.
  ProcessDetailsModel::Runner runner() {
    // The runner keeps a pointer to the fixture, so a model using it must not outlive the fixture.
    // The models here are locals of the test bodies, which end first.
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void runJobs() {
    while (!jobs.empty()) {
      // Taken off the queue before it runs. A job may queue another, which goes to the back and is
      // run by the same loop.
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
      // Lets an answer that a job posted to this thread arrive before the next job starts.
      QCoreApplication::processEvents();
    }
  }
  std::shared_ptr<TableSource> source = std::make_shared<TableSource>();
  std::deque<std::function<void()>> jobs;
  // Stands for the pid of the running program, so the tests do not depend on the real one.
  static constexpr std::int32_t ownPID = 777;
};

TEST_F(ProcessDetailsFixture, VisitsWalkUpAndBackWithTheRememberedNames) {
  ProcessDetailsModel model(4242, source, runner(), ownPID);
  // Opened before the first read answered: the name is the pid's digits.
  model.open(100);
  // Opening a process puts the one being left on the history, with the name known at that moment.
  // Nothing had been read, so that is "4242".
  ASSERT_EQ(model.history().size(), 1U);
  EXPECT_EQ(model.history()[0], (ProcessDetailsModel::Visit{4242, "4242"}));
  model.load();
  runJobs();
  EXPECT_EQ(model.details()->name, "bash");
  // Opening the shown pid changes nothing.
  model.open(100);
  EXPECT_EQ(model.history().size(), 1U);
  // Still loaded: opening the pid already shown neither clears the details nor adds a visit.
  EXPECT_EQ(model.phase(), ProcessDetailsModel::Phase::loaded);
  model.open(1);
  // This time the read had answered, so the visit is remembered as "bash".
  EXPECT_EQ(model.history().back(), (ProcessDetailsModel::Visit{100, "bash"}));
  // The old details are dropped at once; otherwise those of 100 would stand under pid 1 until the
  // read answers.
  EXPECT_FALSE(model.details());
  EXPECT_EQ(model.phase(), ProcessDetailsModel::Phase::loading);
  model.goBack();
  // Two visits are stored, so the steps lead from 1 to 100 and then to 4242.
  model.goBack();
  EXPECT_EQ(model.pid(), 4242);
  EXPECT_TRUE(model.history().empty());
  model.goBack();  // nothing left
  EXPECT_EQ(model.pid(), 4242);
}

TEST_F(ProcessDetailsFixture, AnExitKeepsTheLastDetailsAndALateAnswerForAnotherPidIsDropped) {
  ProcessDetailsModel model(4242, source, runner(), ownPID);
  model.load();
  runJobs();
  ASSERT_EQ(model.phase(), ProcessDetailsModel::Phase::loaded);
  // From here on the source answers std::nullopt, which the model takes as the process having
  // exited.
  source->processes.erase(4242);
  model.load();
  runJobs();
  EXPECT_EQ(model.phase(), ProcessDetailsModel::Phase::exited);
  // The last details stay, so the window can go on showing what is known of the process.
  EXPECT_EQ(model.details()->name, "node");
  // An exit is not final: the next read that finds the pid brings the phase back to loaded.
  source->processes[4242] = process(4242, "node");
  model.load();
  runJobs();
  EXPECT_EQ(model.phase(), ProcessDetailsModel::Phase::loaded);

  // A read for 4242 answers after the window moved to 100.
  model.load();
  model.open(100);
  // Delivers the late answer by hand instead of running the queued job. The answer carries its
  // pid, and since that is no longer the shown one, it changes nothing.
  model.apply(4242, process(4242, "node"));
  EXPECT_EQ(model.pid(), 100);
  EXPECT_FALSE(model.details());
  EXPECT_EQ(model.phase(), ProcessDetailsModel::Phase::loading);
}

TEST_F(ProcessDetailsFixture, QuitIsOfferedOnlyForAReadableProcessOfAnotherProgram) {
  // Only the start of the sentence is compared, so the rest of it can depend on the owner.
  const std::string other = "This process belongs to ";
  struct Case {
    std::int32_t pid;
    bool readable;
    std::optional<ProcessDetailsModel::Phase> phase;  // none: no details yet
    bool canQuit;
    std::optional<std::string> reason;  // its start
  };
  // Pids 0 and 1 and the program's own pid are refused even when readable. The last two cases
  // cannot quit either but give no reason, since there are no details yet or the process has
  // already gone.
  const std::vector<Case> cases = {
      {4242, true, ProcessDetailsModel::Phase::loaded, true, std::nullopt},
      {0, true, ProcessDetailsModel::Phase::loaded, false, other},
      {1, true, ProcessDetailsModel::Phase::loaded, false, other},
      {ownPID, true, ProcessDetailsModel::Phase::loaded, false, "This is Ombrelith."},
      {4242, false, ProcessDetailsModel::Phase::loaded, false, other},
      {4242, true, std::nullopt, false, std::nullopt},
      {4242, true, ProcessDetailsModel::Phase::exited, false, std::nullopt},
  };
  for (const auto& c : cases) {
    ProcessDetailsModel model(c.pid, source, runner(), ownPID);
    // The phase is reached through apply as in real use: a record makes it loaded, and a second
    // answer without one makes it exited.
    if (c.phase) model.apply(c.pid, process(c.pid, "p", c.readable));
    if (c.phase == ProcessDetailsModel::Phase::exited) model.apply(c.pid, std::nullopt);
    EXPECT_EQ(model.canQuit(), c.canQuit) << c.pid;
    const auto reason = model.cannotQuitReason();
    EXPECT_EQ(reason.has_value(), c.reason.has_value()) << c.pid;
    // The line above has already reported a mismatch; this guard just keeps the dereferences
    // valid.
    if (reason && c.reason) {
      EXPECT_TRUE(reason->starts_with(*c.reason)) << *reason;
    }
  }
  ProcessDetailsModel model(4242, source, runner(), ownPID);
  // There is nothing to build a sample from before the first details arrive.
  EXPECT_FALSE(model.processSample());
  auto details = process(4242, "node");
  details.footprintBytes = 1234;
  model.apply(4242, details);
  EXPECT_EQ(model.processSample()->footprintBytes, 1234U);
  // The details say nothing about the app a process belongs to, so that part of the sample stays
  // empty.
  EXPECT_EQ(model.processSample()->app, "");
}

TEST_F(ProcessDetailsFixture, EachAddressIsLookedUpOnceWhetherNamedOrNot) {
  source->hostNames["192.0.2.10"] = "example.org";
  ProcessDetailsModel model(4242, source, runner(), ownPID);
  auto& names = model.names();
  names.lookUp("192.0.2.10");
  names.lookUp("192.0.2.10");  // in flight: joins the first
  names.lookUp("198.51.100.7");
  // The queue has not run, so the request is still open, and the repeated call above could join
  // it.
  EXPECT_TRUE(names.isInFlight("192.0.2.10"));
  runJobs();
  EXPECT_EQ(names.names().at("192.0.2.10"), "example.org");
  EXPECT_TRUE(names.isUnnamed("198.51.100.7"));
  // Both outcomes are final, a name as well as no name; neither call adds a request, as the counts
  // below show.
  names.lookUp("192.0.2.10");
  names.lookUp("198.51.100.7");
  runJobs();
  EXPECT_EQ(source->lookups["192.0.2.10"], 1);
  EXPECT_EQ(source->lookups["198.51.100.7"], 1);
  // The names stay when the window walks to another process.
  model.open(100);
  // One entry and not two, because the address without a name is kept apart from the names.
  EXPECT_EQ(model.names().names().size(), 1U);
}

TEST(ProcessTrailTests, KeepsTheNewest120PointsAndCountsMissedSnapshots) {
  ProcessTrail trail;
  core::Snapshot snapshot;
  core::ProcessSample sample;
  sample.pid = 42;
  sample.cpuPercent = 5;
  sample.footprintBytes = 1000;
  snapshot.processes = {sample};
  for (int i = 0; i < 121; ++i) {
    // Every snapshot needs a time of its own, since one with the time already recorded is ignored.
    snapshot.at = core::dateFromReference(1000 + i);
    trail.record(snapshot, 42);
  }
  ASSERT_EQ(trail.cpu.size(), 120U);
  ASSERT_EQ(trail.memory.size(), 120U);
  // 121 points were taken with ids 0 to 120. The limit of 120 drops the oldest, so the ids left
  // run from 1 to 120.
  EXPECT_EQ(trail.cpu.front().id, 1);
  EXPECT_EQ(trail.cpu.back().id, 120);
  EXPECT_EQ(trail.memory.back().value, 1000.0);
  // The same snapshot time twice is taken once.
  trail.record(snapshot, 42);
  // 121 is the id the next point would get; a second point for the same time would have made it
  // 122.
  EXPECT_EQ(trail.nextID, 121);

  ProcessTrail unseen;
  snapshot.at = core::dateFromReference(1);
  unseen.record(snapshot, 42);  // one point
  // The snapshots go on without the process, and each one recorded that way counts as missed.
  snapshot.processes.clear();
  snapshot.at = core::dateFromReference(2);
  unseen.record(snapshot, 42);
  // One miss is tolerated; the second, below, makes the process count as not sampled.
  EXPECT_FALSE(unseen.isNotSampled());
  snapshot.at = core::dateFromReference(3);
  unseen.record(snapshot, 42);
  EXPECT_EQ(unseen.missedSnapshots, 2);
  EXPECT_TRUE(unseen.isNotSampled());
}

// Leave out the state for UDP and the remote side for a socket that is not connected. A missing
// local address means bound to every address, which prints as *.
SocketEntry socket(SocketTransport transport, bool v6, std::optional<std::string> local, std::uint16_t port,
                   std::optional<TCPState> state, std::optional<std::string> remote = std::nullopt,
                   std::uint16_t remotePort = 0) {
  SocketEntry entry;
  entry.transport = transport;
  entry.isIPv6 = v6;
  entry.localAddress = std::move(local);
  entry.localPort = port;
  entry.state = state;
  entry.remoteAddress = std::move(remote);
  entry.remotePort = remotePort;
  return entry;
}

TEST(ProcessNetworkTexts, ListeningSocketsTheirOrderAndReach) {
  using T = SocketTransport;
  struct Case {
    SocketEntry socket;
    std::string endpoint, protocol, reach;
  };
  // The IPv6 address is put in brackets so that its colons cannot be confused with the one before
  // the port. How far a socket reaches follows from its local address alone: none is every
  // network, loopback is this computer, and any other names that address.
  const std::vector<Case> cases = {
      {socket(T::tcp, false, std::nullopt, 8080, TCPState::listen), "*:8080", "TCP", "Every network"},
      {socket(T::tcp, true, "::1", 5432, TCPState::listen), "[::1]:5432", "TCP6", "This computer only"},
      {socket(T::tcp, false, "127.0.0.1", 6379, TCPState::listen), "127.0.0.1:6379", "TCP", "This computer only"},
      {socket(T::tcp, false, "192.168.1.20", 22, TCPState::listen), "192.168.1.20:22", "TCP",
       "Networks on 192.168.1.20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.socket.localEndpoint(), c.endpoint);
    EXPECT_EQ(ProcessDetailsTexts::protocolText(c.socket), c.protocol);
    EXPECT_EQ(ProcessDetailsTexts::reachability(c.socket), c.reach);
  }

  ProcessDetails details;
  // Four of the seven count as listening. The connected UDP socket, the one on port 0 and the
  // established TCP connection are left out.
  details.sockets = {socket(T::udp, false, std::nullopt, 80, std::nullopt),
                     socket(T::tcp, false, std::nullopt, 80, TCPState::listen),
                     socket(T::tcp, false, std::nullopt, 22, TCPState::listen),
                     socket(T::udp, false, std::nullopt, 5353, std::nullopt),
                     socket(T::udp, false, "10.0.0.2", 5000, std::nullopt, "10.0.0.9", 53),  // connected
                     socket(T::udp, false, std::nullopt, 0, std::nullopt),                   // unbound
                     socket(T::tcp, false, "10.0.0.2", 50000, TCPState::established, "10.0.0.9", 443)};
  std::vector<std::string> order;
  for (const auto& entry : ProcessDetailsTexts::listeningSockets(details))
    order.push_back(std::to_string(entry.localPort) + " " + std::string(core::toString(entry.transport)));
  // Sorted by port as a number, so 80 comes before 5353, and TCP before UDP where the port is the
  // same.
  EXPECT_EQ(order, (std::vector<std::string>{"22 tcp", "80 tcp", "80 udp", "5353 udp"}));
  EXPECT_EQ(details.remoteSockets().size(), 2U);  // the connected UDP socket and the TCP connection

  details.openFiles = {{3, "/a", projects::OpenFileAccess::read}};
  // Every socket counts here, also the unbound one. Kinds with a count of zero are left out of the
  // text, which is why Unix sockets and others appear only further down.
  EXPECT_EQ(ProcessDetailsTexts::descriptorSummary(details), "1 file · 7 sockets");
  details.unixSocketCount = 2;
  details.otherDescriptorCount = 1;
  EXPECT_EQ(ProcessDetailsTexts::descriptorSummary(details), "1 file · 7 sockets · 2 Unix sockets · 1 other");
}

TEST(ProcessFilesTabTests, FilterMenusAndTheUnreadableNotice) {
  ProcessDetails details;
  details.isReadable = true;
  details.openFiles = {{0, "/dev/null", projects::OpenFileAccess::read},
                       {3, "/home/me/Project/Notes.txt", projects::OpenFileAccess::readWrite},
                       {4, "/tmp/build.log", projects::OpenFileAccess::write}};
  ProcessFilesTab tab([](const std::vector<std::string>&) {});
  tab.show(details);
  EXPECT_EQ(tab.rows().size(), 3U);
  // The query is trimmed and case is ignored, so this finds Notes.txt.
  tab.setQuery("  NOTES ");
  ASSERT_EQ(tab.rows().size(), 1U);
  EXPECT_EQ(tab.rows()[0].fd, 3);
  tab.setQuery("~/Project");  // the filter sees full paths
  // The home folder is not shortened for the match: the path begins with /home/me, and "~/Project"
  // occurs nowhere in it.
  EXPECT_TRUE(tab.rows().empty());
  EXPECT_TRUE(tab.showsEmptyState());
  EXPECT_EQ(tab.emptyStateText(), "No Results for “~/Project”");
  tab.setQuery("");

  // Paths come from every open file, also those the filter hides.
  EXPECT_EQ(ProcessDetailsTexts::paths(details, {4, 0, 99}), (std::vector<std::string>{"/dev/null", "/tmp/build.log"}));
  // menu hands over a new menu that the test has to delete, hence the unique_ptr.
  std::unique_ptr<QMenu> one(tab.menu({3}));
  EXPECT_EQ(one->actions()[1]->text(), "Copy Path");
  std::unique_ptr<QMenu> devices(tab.menu({0}));
  EXPECT_FALSE(devices->actions()[0]->isEnabled());  // nothing under /dev/ is shown in Files
  EXPECT_TRUE(devices->actions()[1]->isEnabled());
  std::unique_ptr<QMenu> three(tab.menu({0, 3, 4}));
  EXPECT_EQ(three->actions()[1]->text(), "Copy Paths");

  // The selection follows the descriptors across a refresh.
  tab.selectDescriptors({4});
  // Removing the first file moves descriptor 4 up from row 2 to row 1, so a selection kept by row
  // number would be lost or end up wrong.
  details.openFiles.erase(details.openFiles.begin());
  tab.show(details);
  EXPECT_EQ(tab.selectedDescriptors(), (std::set<std::int32_t>{4}));

  details.openFiles.clear();
  tab.show(details);
  // No query is set here, so the text falls back to the word "files".
  EXPECT_EQ(tab.emptyStateText(), "No Results for “files”");
  details.isReadable = false;
  // An unreadable process gets a notice, so that an empty table is not taken to mean it has no
  // open files.
  tab.show(details);
  EXPECT_TRUE(tab.showsNotice());
}

// What the summary counts past the files is listed below them, by kind and
// the kernel's name, and filtered by either; such a row has no path to act on.
TEST(ProcessFilesTabTests, SocketsPipesAndEventsAreListedBelowTheFiles) {
  using projects::DescriptorKind;
  ProcessDetails details;
  details.isReadable = true;
  details.openFiles = {{3, "/tmp/build.log", projects::OpenFileAccess::write}};
  // These counts match the list below: one Unix socket, and the pipe and the event object as the
  // two others.
  details.unixSocketCount = 1;
  details.otherDescriptorCount = 2;
  details.otherDescriptors = {{4, DescriptorKind::unixSocket, "socket:[812]"},
                              {5, DescriptorKind::pipe, "pipe:[913]"},
                              {6, DescriptorKind::kernelObject, "anon_inode:[eventfd]"}};
  std::vector<std::vector<std::string>> shown;
  ProcessFilesTab tab([&](const std::vector<std::string>& paths) { shown.push_back(paths); });
  tab.show(details);
  const auto& table = tab.table();
  // One file and three other descriptors. The file takes row 0, so the others start at row 1.
  ASSERT_EQ(table.rowCount(), 4);
  EXPECT_EQ(table.item(1, 0)->text(), "4");
  EXPECT_EQ(table.item(1, 1)->text(), "Unix socket");
  EXPECT_EQ(table.item(2, 1)->text(), "Pipe");
  EXPECT_EQ(table.item(2, 2)->text(), "pipe:[913]");
  EXPECT_EQ(table.item(3, 2)->text(), "anon_inode:[eventfd]");
  tab.setQuery("eventfd");
  ASSERT_EQ(table.rowCount(), 1);
  EXPECT_EQ(table.item(0, 0)->text(), "6");
  EXPECT_FALSE(tab.showsEmptyState());
  tab.setQuery("pipe");  // by kind too
  ASSERT_EQ(table.rowCount(), 1);
  // The table shows the pipe, but rows holds files only, so it can be empty while the table is
  // not.
  EXPECT_TRUE(tab.rows().empty());
  EXPECT_TRUE(ProcessDetailsTexts::paths(details, {4, 5, 6}).empty());
}

TEST(ProcessFilesTabTests, ReturnAndADoubleClickInsideTheSelectionShowEverySelectedFile) {
  ProcessDetails details;
  details.isReadable = true;
  details.openFiles = {{3, "/home/me/a.txt", projects::OpenFileAccess::read},
                       {4, "/home/me/b.txt", projects::OpenFileAccess::read},
                       {5, "/home/me/c.txt", projects::OpenFileAccess::read}};
  std::vector<std::vector<std::string>> shown;
  ProcessFilesTab tab([&](const std::vector<std::string>& paths) { shown.push_back(paths); });
  tab.show(details);
  tab.resize(600, 300);
  // Qualified because the tab's own show, which takes the details, hides the one inherited from
  // QWidget.
  tab.QWidget::show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
  // table gives a const reference, while sending it key events needs a widget that can be changed.
  auto& table = const_cast<QTableWidget&>(tab.table());
  auto* viewport = table.viewport();
  auto rowCentre = [&](int row) { return table.visualRect(table.model()->index(row, 2)).center(); };
  // As the window system delivers a double-click: a click, then a press
  // that comes with the double-click event, then the release.
  auto doubleClick = [&](int row) {
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(row));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(row));
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(row));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(row));
    // Lets anything the clicks have put on the event queue run before the test looks at the
    // result.
    QCoreApplication::processEvents();
  };

  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, rowCentre(0));
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
  // Rows 0 and 2 hold descriptors 3 and 5. Leaving out row 1 shows that the selection is used and
  // not the range between the two.
  ASSERT_EQ(tab.selectedDescriptors(), (std::set<std::int32_t>{3, 5}));
  QTest::keyClick(&table, Qt::Key_Return);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown.back(), (std::vector<std::string>{"/home/me/a.txt", "/home/me/c.txt"}));

  // A double-click on a selected row: the whole selection, which stays selected.
  doubleClick(2);
  // Exactly one more call: the single click inside the double-click must not show the files as
  // well.
  ASSERT_EQ(shown.size(), 2U);
  EXPECT_EQ(shown.back(), (std::vector<std::string>{"/home/me/a.txt", "/home/me/c.txt"}));
  // The plain click that starts a double-click would normally narrow the selection to row 2, so
  // the tab has to keep the wider one through it.
  EXPECT_EQ(tab.selectedDescriptors(), (std::set<std::int32_t>{3, 5}));

  // Outside the selection: that row alone.
  doubleClick(1);
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_EQ(shown.back(), (std::vector<std::string>{"/home/me/b.txt"}));
  // Here the first click does replace the selection, and the double-click then acts on that one
  // row.
  EXPECT_EQ(tab.selectedDescriptors(), (std::set<std::int32_t>{4}));
}

TEST_F(ProcessDetailsFixture, TheNetworkTabLooksUpOnRequestOnlyWhenAllowed) {
  source->hostNames["192.0.2.10"] = "example.org";
  ProcessDetailsModel model(4242, source, runner(), ownPID);
  bool allowed = false;
  // The tab is given only the names and a way to ask for permission, not the model. The flag is
  // captured by reference, so the next show picks up a change.
  ProcessNetworkTab tab(model.names(), [&allowed] { return allowed; });
  ProcessDetails details = process(4242, "node");
  // Two connections to the same address, so that one request can be seen to serve both rows.
  details.sockets = {socket(SocketTransport::tcp, false, "10.0.0.2", 50000, TCPState::established, "192.0.2.10", 443),
                     socket(SocketTransport::tcp, false, "10.0.0.2", 50001, TCPState::timeWait, "192.0.2.10", 443)};
  tab.show(details);
  EXPECT_EQ(tab.connectionsDetail(), "2 sockets");
  EXPECT_EQ(tab.listeningDetail(), "0 ports");
  // While lookups are not allowed, the column for them is hidden and a row has no lookup state.
  EXPECT_TRUE(tab.connections().isColumnHidden(4));
  EXPECT_TRUE(tab.lookupState(0).isEmpty());

  allowed = true;
  tab.show(details);
  EXPECT_EQ(tab.lookupState(0), "Look Up Name");
  tab.pressLookUp(0);
  // The request waits in the queue until runJobs, which is what makes the busy state visible to
  // the test.
  EXPECT_EQ(tab.lookupState(0), "busy");
  EXPECT_EQ(tab.lookupState(1), "busy");  // the same address: one request
  runJobs();
  EXPECT_EQ(source->lookups["192.0.2.10"], 1);
  // The row that was not pressed is settled too, as the state belongs to the address and not to
  // the row.
  EXPECT_TRUE(tab.lookupState(1).isEmpty());
  EXPECT_TRUE(tab.connections().item(0, 0)->text().contains("example.org"));

  details.isReadable = false;
  tab.show(details);
  EXPECT_TRUE(tab.showsNotice());
}

// A command line of megabytes (a build tool's argument list) is shown up to
// a bound with what is left out counted; the copy still holds all of it.
TEST(ProcessOverviewTabTests, AHugeCommandLineIsShownBoundedAndCopiedWhole) {
  constexpr std::size_t bound = ProcessOverviewTab::shownCharacters;
  ProcessDetails details;
  details.pid = 4242;
  details.name = "ld";
  details.isReadable = true;
  // One argument of two million characters without a single space, so shortening at word or
  // argument ends would not help.
  details.arguments = {"ld", std::string(2 * 1024 * 1024, 'o')};
  // The arguments joined by spaces: "ld", a space and 2097152 letters, 2097155 characters in all.
  const std::string whole = details.commandLine();
  ProcessOverviewTab tab([](std::int32_t) {}, [](const std::string&) {});
  tab.show(details, ProcessTrail{});
  const auto editors = tab.findChildren<QPlainTextEdit*>();
  ASSERT_EQ(editors.size(), 1);
  QPlainTextEdit* shown = editors.front();
  // The text is plain ASCII, so bytes and characters are the same here and substr and size give
  // the right numbers.
  const std::string expected =
      whole.substr(0, bound) + "… (" + std::to_string(whole.size() - bound) + " more characters)";
  EXPECT_EQ(shown->toPlainText().toStdString(), expected);
  // Wrapping at word ends alone would leave the long argument on a single endless line.
  EXPECT_EQ(shown->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

  // Every read rebuilds the tab, but the same arguments are not laid out again.
  const int revision = shown->document()->revision();
  tab.show(details, ProcessTrail{});
  tab.show(details, ProcessTrail{});
  // The very same editor has to be there afterwards, not a new one with equal text.
  ASSERT_EQ(tab.findChildren<QPlainTextEdit*>(), editors);
  // The revision of a QTextDocument goes up with each edit, so an equal number shows that the text
  // was not set again.
  EXPECT_EQ(shown->document()->revision(), revision);

  // Found by its accessible name, so this also checks that a screen reader has something to say
  // for the button.
  QToolButton* copy = nullptr;
  for (auto* button : tab.findChildren<QToolButton*>())
    if (button->accessibleName() == QStringLiteral("Copy command line")) copy = button;
  ASSERT_TRUE(copy);
  copy->click();
  ASSERT_TRUE(QGuiApplication::clipboard());
  // The whole line is compared, since the bound applies only to what is drawn.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), whole);

  // Other arguments are shown and copied as they are now.
  details.arguments = {"ld", "-o", "out"};
  tab.show(details, ProcessTrail{});
  EXPECT_EQ(shown->toPlainText(), QStringLiteral("ld -o out"));
  // The button found earlier is still in use, so it has to copy the current arguments and not
  // those from when it was made.
  copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ld -o out"));

  // The bound counts characters, never cutting one; a line at the bound is
  // whole, and one character over names that one.
  const std::string accents = [] {
    std::string text;
    // Ten characters over the bound, each two bytes long in UTF-8.
    for (std::size_t i = 0; i < bound + 10; ++i) text += "é";
    return text;
  }();
  // The first bound characters take 2 * bound bytes. Counting bytes would have cut after half as
  // many characters and given a far larger number left out.
  EXPECT_EQ(ProcessOverviewTab::shownCommandLine(accents), accents.substr(0, 2 * bound) + "… (10 more characters)");
  // Exactly at the bound nothing is left out, so no note is added.
  EXPECT_EQ(ProcessOverviewTab::shownCommandLine(std::string(bound, 'x')), std::string(bound, 'x'));
  EXPECT_EQ(ProcessOverviewTab::shownCommandLine(std::string(bound + 1, 'x')),
            std::string(bound, 'x') + "… (1 more character)");
}

}  // namespace process_details_tests
}  // namespace ombrelith::ui
