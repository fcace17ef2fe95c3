/*
 * Runs openWithDesktop against throwaway shell scripts that take the place of xdg-open, and checks
 * which outcome the callback is told, what the script receives and how long a slow script is
 * waited for. The fixture's opener() writes a script into the test's own folder and hands back its
 * path; the outcome goes into a local that is checked once the call has returned, so the tests
 * count on the callback having run by then. The last test starts nothing and checks only the
 * search through a path list.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Core/Foundation/Clock.h"
#include "Platform/DesktopOpener.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace desktop_opener_tests {

using namespace std::chrono_literals;

class DesktopOpenerTest : public ::testing::Test {
 protected:
  // A fake opener: a shell script named like the real one.
  std::string opener(const std::string& body) {
    const auto path = folder / "xdg-open";
    folder.write("xdg-open", "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
  }

  ombrelith::testing::TestFolder folder;
};

TEST_F(DesktopOpenerTest, TellsWhetherTheOpenerOpenedSomething) {
  struct Case {
    const char* body;
    DesktopOpenOutcome outcome;
  };
  const Case cases[] = {
      {"exit 0", DesktopOpenOutcome::opened},
      // What xdg-open does where no program takes the type: complaints, then a failing status.
      {"echo 'Permission denied' >&2; exit 3", DesktopOpenOutcome::refused},
      {"kill -9 $$", DesktopOpenOutcome::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::vector<DesktopOpenOutcome> told;
    openWithDesktop(opener(c.body), "/home/me/Report.pdf", 5s, [&](DesktopOpenOutcome o) { told.push_back(o); });
    // Comparing the whole list also checks that the callback ran exactly once for this script.
    EXPECT_EQ(told, std::vector<DesktopOpenOutcome>{c.outcome});
  }
  // With no file at the path nothing can be started, which is told apart from an opener that ran
  // and failed.
  std::vector<DesktopOpenOutcome> told;
  openWithDesktop((folder / "missing").string(), "/tmp", 5s, [&](DesktopOpenOutcome o) { told.push_back(o); });
  EXPECT_EQ(told, std::vector<DesktopOpenOutcome>{DesktopOpenOutcome::unavailable});
}

TEST_F(DesktopOpenerTest, TheOpenerGetsTheTargetAndNoneOfOurOutput) {
  const auto seen = folder / "seen";
  // $$ is the script's own shell, and the readlink calls are expanded before the redirect to the
  // file applies, so the links show the output and error streams the script was started with.
  openWithDesktop(opener("printf '%s\\n' \"$1\" \"$(readlink /proc/$$/fd/1)\" \"$(readlink /proc/$$/fd/2)\" > '" +
                         seen.string() + "'"),
                  "/home/me/a folder/it's.csv", 5s, [](DesktopOpenOutcome) {});
  EXPECT_EQ(folder.read(seen), "/home/me/a folder/it's.csv\n/dev/null\n/dev/null\n");
}

TEST_F(DesktopOpenerTest, AnOpenerThatKeepsRunningCountsAsOpenedAndIsLeftToEnd) {
  const auto done = folder / "done";
  std::atomic<int> told{0};
  std::atomic<bool> returned{false};
  const auto start = core::ContinuousClock::now();
  std::chrono::duration<double> toldAfter{};
  std::thread opening([&] {
    // The script takes 1 s against a limit of 200 ms: the callback is due at about 0.2 s, while
    // the file appears only at the end.
    openWithDesktop(opener("sleep 1; touch '" + done.string() + "'"), "/tmp", 200ms, [&](DesktopOpenOutcome o) {
      toldAfter = core::ContinuousClock::now() - start;
      if (o == DesktopOpenOutcome::opened) ++told;
    });
    returned = true;
  });
  // toldAfter is not atomic, so it is read only after the join.
  opening.join();
  EXPECT_EQ(told, 1);
  EXPECT_LT(toldAfter.count(), 0.9);           // told before the opener ended
  EXPECT_TRUE(std::filesystem::exists(done));  // never stopped: it ran to its end
  EXPECT_TRUE(returned);
}

TEST_F(DesktopOpenerTest, TheOpenerIsFoundOnAbsoluteFoldersOfTheSearchPath) {
  opener("exit 0");
  // The relative, the missing and the empty entry are all passed over before the last one matches.
  EXPECT_EQ(findDesktopOpener("relative:/no/such/folder::" + folder.path().string()), (folder / "xdg-open").string());
  EXPECT_FALSE(findDesktopOpener("/no/such/folder:"));
  EXPECT_FALSE(findDesktopOpener(""));
}

}  // namespace desktop_opener_tests
}  // namespace ombrelith::platform
