/*
 * Pins down the wording of SSH sessions and their forwards, and how the sessions view reads and
 * lays them out. The first two tests call the text functions on hand-built values. The last one
 * runs the view over a source that counts its reads, with work done at once and waits collected
 * instead of timed, so the test decides when a wait ends and the count tells whether the loop went
 * on.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTableWidget>

#include "UI/Pages/Projects/RemoteSessionText.h"
#include "UI/Pages/Projects/RemoteSessionsModel.h"
#include "UI/Pages/Projects/RemoteSessionsView.h"
#include "UI/Shared/Projects/ElidedLine.h"

namespace ombrelith::ui {
namespace remote_sessions_tests {

using core::RemoteSession;
using core::SSHForward;
using K = SSHForward::Kind;

// The defaults describe a listening forward that isn't known from its socket only. Socket paths
// have no parameter; a test sets them on the result.
SSHForward forward(K kind, std::optional<std::string> bind, std::optional<std::uint16_t> listen,
                   std::optional<std::string> host, std::optional<std::uint16_t> port,
                   std::optional<bool> listening = true, bool socketOnly = false) {
  SSHForward f;
  f.kind = kind;
  f.bindAddress = std::move(bind);
  f.listenPort = listen;
  f.targetHost = std::move(host);
  f.targetPort = port;
  f.isListening = listening;
  f.isFromSocketOnly = socketOnly;
  return f;
}

TEST(RemoteSessionText, ForwardLines) {
  SSHForward socketEnds = forward(K::local, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  socketEnds.listenSocket = "/tmp/in.sock";
  socketEnds.targetSocket = "/run/out.sock";
  struct Case {
    SSHForward forward;
    std::string line;
  };
  const std::vector<Case> cases{
      {forward(K::local, "127.0.0.1", 8080, "localhost", 80), "127.0.0.1:8080 → localhost:80"},
      {forward(K::local, "0.0.0.0", 8080, "localhost", 80), "0.0.0.0:8080 → localhost:80 (open to the network)"},
      {forward(K::local, "LOCALHOST", 8080, "localhost", 80), "LOCALHOST:8080 → localhost:80"},
      {forward(K::local, "::1", 5432, "db", 5432), "[::1]:5432 → db:5432"},
      {forward(K::local, "127.8.0.1", 8080, "::1", 80), "127.8.0.1:8080 → [::1]:80"},
      // Not listening wins over open to the network.
      {forward(K::local, "0.0.0.0", 8080, "h", 80, false), "0.0.0.0:8080 → h:80 (not listening)"},
      {forward(K::remote, "0.0.0.0", 9000, "localhost", 3000), "far side 0.0.0.0:9000 → localhost:3000"},
      {forward(K::remote, std::nullopt, 9000, std::nullopt, std::nullopt), "far side :9000 SOCKS proxy"},
      {forward(K::local, std::nullopt, 8080, std::nullopt, std::nullopt, true, true), ":8080 → set elsewhere"},
      {forward(K::dynamic, std::nullopt, 1080, std::nullopt, std::nullopt), ":1080 SOCKS proxy"},
      {socketEnds, "/tmp/in.sock → /run/out.sock"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteSessionText::forwardLine(c.forward), c.line);
}

TEST(RemoteSessionText, SessionTexts) {
  RemoteSession session;
  session.kind = RemoteSession::Kind::shell;
  session.jump = "bastion";
  session.startedBy = "git";
  EXPECT_EQ(RemoteSessionText::sessionDetailText(session), "Shell · via bastion · from git");
  EXPECT_EQ(RemoteSessionText::sessionHostText(session), "Host not shown");
  // A lone IPv6 host stays bare; the brackets come only once a port follows it.
  session.host = "fe80::1";
  EXPECT_EQ(RemoteSessionText::sessionHostText(session), "fe80::1");
  session.port = 2222;
  EXPECT_EQ(RemoteSessionText::sessionHostText(session), "[fe80::1]:2222");

  // Two forwards give four lines: the tunnel device and the count of unreadable forwards are
  // appended after them.
  session.forwards = {forward(K::local, std::nullopt, 1, "h", 1), forward(K::local, std::nullopt, 2, "h", 2)};
  session.hasTunnelDevice = true;
  session.unreadableForwards = 1;
  EXPECT_EQ(
      RemoteSessionText::forwardLines(session),
      (std::vector<std::string>{":1 → h:1", ":2 → h:2", "Network tunnel device", "Forwards it couldn't read: 1"}));
  // Only the parsed forwards count.
  EXPECT_EQ(RemoteSessionText::summary({session}, true), "Sessions: 1, forwards: 2");
  // The plain title serves both for an empty list and, with false as the second argument, for
  // sessions that are passed but not to be counted.
  EXPECT_EQ(RemoteSessionText::summary({}, true), "SSH sessions");
  EXPECT_EQ(RemoteSessionText::summary({session}, false), "SSH sessions");
}

class FixedSessions final : public core::RemoteSessionSource {
 public:
  explicit FixedSessions(std::vector<RemoteSession> sessions) : sessions_(std::move(sessions)) {}
  std::vector<RemoteSession> sessions() override {
    ++reads;
    return sessions_;
  }
  int reads = 0;

 private:
  std::vector<RemoteSession> sessions_;
};

TEST(RemoteSessionsView, ReadsWhileShownAndCutsLongForwardLists) {
  RemoteSession five;
  five.pid = 9;
  five.host = "build";
  for (std::uint16_t port = 1; port <= 5; ++port)
    five.forwards.push_back(forward(K::local, std::nullopt, port, "h", port));
  RemoteSession bare;
  bare.pid = 10;
  // 42 for the table itself, 82 for the session whose five forwards are cut short and 43 for the
  // one without any: 167 in all.
  EXPECT_EQ(RemoteSessionsView::tableHeight({five, bare}), 42 + 82 + 43);

  auto source = std::make_shared<FixedSessions>(std::vector<RemoteSession>{five, bare});
  auto model = std::make_shared<RemoteSessionsModel>(source);
  std::vector<std::function<void()>> waits;
  RemoteSessionsView view(
      model, [](std::function<void()> work) { work(); },
      [&](core::Duration delay, std::function<void()> fire) {
        EXPECT_EQ(delay, std::chrono::seconds(10));
        waits.push_back(std::move(fire));
      });
  view.resize(800, 600);
  // Nothing has been read before the view is shown, so the heading has no figures yet.
  EXPECT_EQ(view.summaryLabel()->text().toStdString(), "SSH sessions");
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(source->reads, 1);
  EXPECT_TRUE(model->isLoaded());
  EXPECT_EQ(view.summaryLabel()->text().toStdString(), "Sessions: 2, forwards: 5");
  ASSERT_EQ(view.table()->rowCount(), 2);
  auto* cell = view.table()->cellWidget(0, 2);
  int shownLines = 0;
  // The cast finds the lines by their C++ type, so it doesn't depend on a Qt meta-object of their
  // own.
  for (auto* child : cell->findChildren<QWidget*>()) shownLines += dynamic_cast<ElidedLine*>(child) ? 1 : 0;
  // Five forwards show as three lines and "and 2 more". The tooltip still holds all five, hence
  // four line breaks.
  EXPECT_EQ(shownLines, 3);
  const auto more = cell->findChildren<QLabel*>();
  ASSERT_EQ(more.size(), 1);
  EXPECT_EQ(more.front()->text().toStdString(), "and 2 more");
  EXPECT_EQ(cell->toolTip().count('\n'), 4);

  ASSERT_EQ(waits.size(), 1u);
  // Hiding ends the loop but can't take back a wait already handed out, so its callback has to do
  // nothing when it fires late.
  view.hide();
  waits.front()();  // the wait of the ended loop reads nothing
  QCoreApplication::processEvents();
  EXPECT_EQ(source->reads, 1);
}

}  // namespace remote_sessions_tests
}  // namespace ombrelith::ui
