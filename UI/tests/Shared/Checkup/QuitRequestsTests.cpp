#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unicode/ubidi.h>
#include <unistd.h>

#include <fstream>

#include "CheckupFakes.h"
#include "Core/Foundation/Clock.h"
#include "Platform/ProcessInDepth.h"
#include "Platform/ProcessStart.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Checkup/QuitRequests.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/MenuCommands.h"
#include "UI/Shell/PageFactoryCheckup.h"

namespace ombrelith::ui {
namespace quit_request_tests {

using namespace checkup_fakes;
using Mode = core::TerminationMode;
using Presenter = ConfirmedAction::Presenter;

TEST(QuitTexts, NameTheAppOrProcessAndCountTheAppsProcesses) {
  // The count is the aggregate's, not the number of pids handed in.
  const auto app = aggregate("org.gnome.TextEditor", "Text Editor", 1, 0, core::AppIdentity::Kind::app, 3);
  const auto one = process(4120, "org.gnome.TextEditor", "gnome-text-editor");
  const struct {
    QuitTexts texts;
    QuitTexts expected;
  } cases[] = {
      {quitTexts(app, Mode::quit),
       {"Quit Text Editor?", "3 processes will close. Text Editor may ask to save changes first.", "Quit"}},
      {quitTexts(app, Mode::forceQuit),
       {"Force Quit Text Editor?", "3 processes will close immediately. Unsaved changes will be lost.", "Force Quit"}},
      {quitTexts(one, Mode::quit),
       {"Quit “gnome-text-editor” (PID 4120)?", "It's asked to exit, and stopped after 5 seconds if it doesn't.",
        "Quit"}},
      {quitTexts(one, Mode::forceQuit),
       {"Force Quit “gnome-text-editor” (PID 4120)?", "It stops immediately, without a chance to clean up.",
        "Force Quit"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.texts, c.expected);
}

// A bare program name gathers unrelated work: the confirmation lists each
// process by its command line and folder, the home folder as "~".
TEST(QuitTexts, ABareNamedAppsProcessesAreListedByCommandAndFolder) {
  testing::TestFolder folder;
  std::filesystem::create_directories(folder / "home" / "site");
  std::vector<pid_t> children;
  for (const char* seconds : {"31", "32"}) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir((folder / "home" / "site").c_str()) != 0) ::_exit(1);
      ::execl("/bin/sleep", "sleep", seconds, static_cast<char*>(nullptr));
      ::_exit(1);
    }
    children.push_back(child);
  }
  const platform::ProcessInspection inspection;
  // The children have exec'd once their command line reads as sleep's.
  const auto execed = [&](pid_t child) {
    const auto arguments = inspection.arguments(child);
    return arguments.size() == 2 && arguments[0] == "sleep";
  };
  for (int tries = 0; tries < 500 && !(execed(children[0]) && execed(children[1])); ++tries) ::usleep(10000);
  std::vector<std::int32_t> pids(children.begin(), children.end());
  pids.push_back(children[0]);  // listed once
  for (int more = 0; more < 6; ++more) pids.push_back(999999000 + more);  // gone: no command line
  const auto listing = quitProcessListing(pids, inspection, (folder / "home").string());
  for (const pid_t child : children) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  const auto lines = QString::fromStdString(listing).split('\n');
  ASSERT_EQ(lines.size(), 7) << listing;
  EXPECT_EQ(lines[0].toStdString(), "PID " + std::to_string(children[0]) + ": sleep 31, in ~/site");
  EXPECT_EQ(lines[1].toStdString(), "PID " + std::to_string(children[1]) + ": sleep 32, in ~/site");
  EXPECT_EQ(lines[6].toStdString(), "and 2 more processes");
}

// A sentence as it shows on screen, left to right, in a left-to-right
// paragraph, with the direction controls taken out.
std::u16string visualOrder(const std::string& text) {
  const auto logical = QString::fromStdString(text);
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(logical.utf16()), static_cast<int32_t>(logical.size()), UBIDI_LTR,
                nullptr, &status);
  std::u16string visual(logical.size() + 8, u'\0');
  const auto length = ubidi_writeReordered(bidi, visual.data(), static_cast<int32_t>(visual.size()),
                                           UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
  ubidi_close(bidi);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  visual.resize(U_SUCCESS(status) ? length : 0);
  return visual;
}

// A right-to-left override in a process name ("invoice\u202Efdp.exe" reads
// "invoiceexe.pdf") or right-to-left letters never carry the sentence's own
// words along: they stay where the sentence puts them.
TEST(QuitTexts, AnOutsideNameNeverReordersTheSentence) {
  const std::string override = "invoice\u202Efdp.exe";
  const std::string hebrew = "\u05E2\u05D5\u05E8\u05DA";  // an editor's name in Hebrew
  for (const auto& name : {override, hebrew, "\u2069\u202E" + hebrew + " 2"}) {
    const auto app = aggregate("org.example.Tool", name, 1, 0, core::AppIdentity::Kind::app, 2);
    const auto one = process(4120, "org.example.Tool", name);
    for (const auto mode : {Mode::quit, Mode::forceQuit}) {
      const std::u16string lead = mode == Mode::quit ? u"Quit " : u"Force Quit ";
      const auto byApp = visualOrder(quitTexts(app, mode).title);
      EXPECT_TRUE(byApp.starts_with(lead) && byApp.ends_with(u"?")) << quitTexts(app, mode).title;
      const auto byProcess = visualOrder(quitTexts(one, mode).title);
      EXPECT_TRUE(byProcess.starts_with(lead + u"“") && byProcess.ends_with(u"” (PID 4120)?"))
          << quitTexts(one, mode).title;
    }
    const auto message = visualOrder(quitTexts(app, Mode::quit).message);
    EXPECT_TRUE(message.starts_with(u"2 processes will close. ") &&
                message.ends_with(u" may ask to save changes first."))
        << quitTexts(app, Mode::quit).message;
  }
  // The override is dropped; letters of their own direction are isolated;
  // a plain name is left as it is, byte for byte.
  EXPECT_EQ(isolatedName(override), "invoicefdp.exe");
  EXPECT_EQ(isolatedName(hebrew), "\u2068" + hebrew + "\u2069");
  EXPECT_EQ(isolatedName("\u2069\u202E" + hebrew), "\u2068" + hebrew + "\u2069");
  EXPECT_EQ(isolatedName("Text Editor"), "Text Editor");
  EXPECT_EQ(isolatedName("caf\xC3\xA9 \xFF"), "caf\xC3\xA9 \xFF");
}

TEST(QuitGuards, TheSystemAndThisAppAreNeverOffered) {
  auto plain = aggregate("org.gnome.Nautilus", "Files", 1).app;
  auto system = core::AppIdentity::system();
  auto systemKind = aggregate("systemd", "systemd", 1, 0, core::AppIdentity::Kind::system).app;
  auto own = plain;
  own.bundleID = ownAppID;
  auto other = plain;
  other.bundleID = "org.gnome.Nautilus";
  EXPECT_TRUE(canTerminate(plain));
  EXPECT_TRUE(canTerminate(other));
  EXPECT_FALSE(canTerminate(system));
  EXPECT_FALSE(canTerminate(systemKind));
  EXPECT_FALSE(canTerminate(own));

  Hub hub;
  hub->setSignalsAnyProcess(false);
  EXPECT_FALSE(requestQuit(quitRequestServices(*hub), aggregate("s", "s", 1, 0, core::AppIdentity::Kind::system), {7},
                           Mode::quit, Presenter::window));
  auto ownApp = aggregate("app.ombrelith.Ombrelith", "Ombrelith", 1);
  ownApp.app.bundleID = ownAppID;
  EXPECT_FALSE(requestQuit(quitRequestServices(*hub), ownApp, {7}, Mode::quit, Presenter::window));
  EXPECT_FALSE(
      requestQuit(quitRequestServices(*hub), process(::getpid(), "x", "me"), Mode::forceQuit, Presenter::window));
  EXPECT_FALSE(
      requestQuit(quitRequestServices(*hub), process(812, "system", "kworker"), Mode::quit, Presenter::window));
  EXPECT_FALSE(hub->confirmedAction().pending());

  // Run as root, the app may stop one of the system's processes, as the
  // process's details offer; never process 1, this one, nor the system as an app.
  hub->setSignalsAnyProcess(true);
  EXPECT_FALSE(requestQuit(quitRequestServices(*hub), process(1, "system", "systemd"), Mode::quit, Presenter::window));
  EXPECT_FALSE(
      requestQuit(quitRequestServices(*hub), process(::getpid(), "system", "me"), Mode::quit, Presenter::window));
  EXPECT_FALSE(requestQuit(quitRequestServices(*hub), aggregate("s", "s", 1, 0, core::AppIdentity::Kind::system), {7},
                           Mode::quit, Presenter::window));
  EXPECT_TRUE(requestQuit(quitRequestServices(*hub), process(812, "system", "kworker"), Mode::quit, Presenter::window));
  hub->confirmedAction().cancel();
}

TEST(QuitByAppID, TakesTheAppAndItsProcessesFromTheLatestSnapshot) {
  Hub hub;
  // No snapshot yet: nothing is asked.
  EXPECT_FALSE(requestQuit(quitRequestServices(*hub), "org.gnome.Nautilus", Presenter::sheet));
  core::Snapshot snapshot;
  snapshot.apps = {aggregate("org.gnome.Nautilus", "Files", 1, 0, core::AppIdentity::Kind::app, 2)};
  snapshot.processes = {process(990, "org.gnome.Nautilus", "nautilus"), process(12, "other", "x"),
                        process(377, "org.gnome.Nautilus", "nautilus-helper")};
  hub.feed(snapshot);
  EXPECT_FALSE(requestQuit(quitRequestServices(*hub), "org.example.Gone", Presenter::sheet));
  const auto id = requestQuit(quitRequestServices(*hub), "org.gnome.Nautilus", Presenter::sheet);
  ASSERT_TRUE(id);
  const auto& pending = hub->confirmedAction().pending();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->id, *id);
  EXPECT_EQ(pending->presenter, Presenter::sheet);
  EXPECT_EQ(pending->mode, Mode::quit);
  EXPECT_EQ(pending->targets, std::vector{core::TerminationTarget::app("org.gnome.Nautilus", {990, 377})});
}

TEST(QuitResult, ToastsTheOutcomeWithTheProcessNameQuoted) {
  Hub hub;
  hub.terminator->survivors = {};
  ASSERT_TRUE(requestQuit(quitRequestServices(*hub), process(5555, "org.example.Editor", "editor"), Mode::quit,
                          Presenter::window));
  auto accepted = hub->confirmedAction().accept();
  ASSERT_TRUE(accepted);
  hub->confirmedAction().run(std::move(*accepted));
  Hub::settle();
  EXPECT_EQ(hub->toast(), "“editor” quit.");

  // A force quit of an app where one process survived and none ended.
  hub.terminator->survivors = {6001};
  ASSERT_TRUE(requestQuit(quitRequestServices(*hub), aggregate("org.example.Stuck", "Stuck", 1), {6001},
                          Mode::forceQuit, Presenter::window));
  accepted = hub->confirmedAction().accept();
  hub->confirmedAction().run(std::move(*accepted));
  Hub::settle();
  EXPECT_EQ(hub->toast(), "Stuck stopped, but 1 processes are still running.");
}

TEST(SelectionCommands, ActOnlyOnMetricPages) {
  AppNavigation navigation;
  navigation.setAppListSelection(AppListSelection{AppListSelection::App{"org.gnome.Nautilus"}});
  for (auto item : core::allCases<SidebarItem>()) {
    navigation.setSelection(item);
    EXPECT_EQ(actionableSelection(navigation).has_value(), metricTab(item).has_value()) << core::toString(item);
  }
}

}  // namespace quit_request_tests
}  // namespace ombrelith::ui

namespace ombrelith::ui {
namespace quit_request_tests {

TEST(QuitRequests, APidHandedToAnotherProcessIsNeverSignalled) {
  const std::map<std::int32_t, std::uint64_t> listed{{100, 5000}, {200, 6000}, {300, 7000}};
  // 100 kept its start, 200 now names a later process, 300 has gone, 400 was
  // never listed.
  const auto startOf = [](std::int32_t pid) -> std::optional<std::uint64_t> {
    if (pid == 100) return 5000;
    if (pid == 200) return 9000;
    if (pid == 400) return 1;
    return std::nullopt;
  };
  std::vector<std::int32_t> skipped;
  const auto app = ConfirmedAction::withoutReusedPids(core::TerminationTarget::app("a", {100, 200, 300, 400}), listed,
                                                      startOf, skipped);
  EXPECT_EQ(app, core::TerminationTarget::app("a", {100, 300, 400}));
  EXPECT_EQ(skipped, std::vector<std::int32_t>{200});
  skipped.clear();
  EXPECT_EQ(ConfirmedAction::withoutReusedPids(core::TerminationTarget::process(200), listed, startOf, skipped),
            core::TerminationTarget::process(0));
  EXPECT_EQ(skipped, std::vector<std::int32_t>{200});
}

TEST(QuitRequests, RecordTheStartsOfTheListedProcesses) {
  Hub hub;
  const auto own = static_cast<std::int32_t>(::getpid());
  // This test program stands in for another app: its own pid is listed.
  ASSERT_TRUE(requestQuit(quitRequestServices(*hub), aggregate("org.example.Test", "Test", 1), {own, 2'147'000'000},
                          core::TerminationMode::quit, ConfirmedAction::Presenter::window));
  const auto& pending = hub->confirmedAction().pending();
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->listedStarts.size(), 1u);  // a pid with no process has no start
  EXPECT_TRUE(pending->listedStarts.contains(own));
}

// A /proc with a boot time and processes that started the given ticks after it.
void writeStat(const std::filesystem::path& proc, std::int32_t pid, std::uint64_t startTicks) {
  std::filesystem::create_directories(proc / std::to_string(pid));
  std::ofstream(proc / std::to_string(pid) / "stat")
      << pid << " (editor) S 1 " << pid << " " << pid
      << " 0 -1 4194304 100 0 0 0 10 5 0 0 20 0 1 0 " << startTicks
      << " 1000000 200 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

TEST(QuitRequests, AProcessThatStartedAfterTheListWasReadIsListedAsNoProcess) {
  testing::TestFolder folder;
  const auto roots = platform::SystemRoots::under(folder.path());
  std::filesystem::create_directories(roots.proc);
  std::ofstream(roots.proc / "stat") << "cpu  1 2 3 4\nbtime 1700000000\n";
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  writeStat(roots.proc, 42, 50 * perSecond);  // shown: started 50 s after boot
  writeStat(roots.proc, 43, 90 * perSecond);  // the pid went to a process started after the list
  const auto boot = platform::processStartTime(42, roots);
  ASSERT_TRUE(boot);
  const auto seenAt = *boot + std::chrono::seconds(10);  // 60 s after boot

  const auto starts = listedStartsOf({42, 43, 44}, seenAt, roots);
  EXPECT_EQ(starts, (std::map<std::int32_t, std::uint64_t>{
                        {42, static_cast<std::uint64_t>(50 * perSecond)}, {43, notTheListedStart}}));
  // Without a time the list was read, every process keeps its start.
  EXPECT_EQ(listedStartsOf({43}, std::nullopt, roots).at(43), static_cast<std::uint64_t>(90 * perSecond));
}

TEST(QuitRequests, TheTerminatorGetsTheStartsTheUserSaw) {
  Hub hub;
  // A child that only waits stands in for the one shown: its start is
  // readable, the stand-in terminator signals nothing, and unlike process 1
  // or this one it is a process the user may quit.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  struct Reaped {
    pid_t pid;
    ~Reaped() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaped{child};
  const std::int32_t shown = child;
  const auto started = platform::processStartTicks(shown);
  if (!started) GTEST_SKIP() << "a process's start is not readable here";
  core::Snapshot snapshot;
  snapshot.at = core::ReferenceClock::now();
  snapshot.apps = {aggregate("org.example.Test", "Test", 1)};
  snapshot.processes = {process(shown, "org.example.Test", "test")};
  hub.feed(snapshot);
  ASSERT_TRUE(requestQuit(quitRequestServices(*hub), process(shown, "org.example.Test", "test"), Mode::quit,
                          Presenter::window));
  auto accepted = hub->confirmedAction().accept();
  ASSERT_TRUE(accepted);
  hub->confirmedAction().run(std::move(*accepted));
  Hub::settle();
  ASSERT_EQ(hub.terminator->listedAsked.size(), 1u);
  EXPECT_EQ(hub.terminator->listedAsked[0], (core::ListedStarts{{shown, *started}}));

  // Details read before this process started: the pid names another
  // process, which the flow never hands on.
  ASSERT_TRUE(requestQuit(quitRequestServices(*hub), process(shown, "org.example.Test", "test"), Mode::quit,
                          Presenter::window, {}, *platform::processStartTime(shown) - std::chrono::hours(1)));
  EXPECT_EQ(hub->confirmedAction().pending()->listedStarts.at(shown), notTheListedStart);
  accepted = hub->confirmedAction().accept();
  hub->confirmedAction().run(std::move(*accepted));
  Hub::settle();
  EXPECT_EQ(hub.terminator->asked.size(), 1u);  // skipped: the listed process has ended
  EXPECT_EQ(hub->toast(), "“test” quit.");
}

}  // namespace quit_request_tests
}  // namespace ombrelith::ui
