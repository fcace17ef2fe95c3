/*
 * Covers the links that trigger control actions, the small JSON file that shares their token and
 * the Stay Awake flag, and the publisher that writes it. A link is built from an action and a
 * token, and reading it back yields the action when its token matches the expected one. The
 * publisher takes its token from a usable file or makes a random one, then writes on publish and
 * calls back after a write. One test runs the publisher in a forked child with getrandom blocked,
 * to show that it then has no token and publishes nothing.
 */
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Readouts/ControlLink.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::readouts {
namespace control_link_tests {

namespace fs = std::filesystem;
using ControlLink::Action;
using ControlLink::CleanKeyboard;
using ControlLink::StayAwake;
using ControlLink::YourDay;

constexpr const char* linkToken = "1F0C5E2A-8B3D-4C6E-9A7F-0123456789AB";

// Accepts the 8-4-4-4-12 layout with digits and capital A to F; a lower-case UUID fails. It checks
// the shape alone, not the version or variant digits.
bool looksLikeUpperCaseUUID(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Each hyphen takes a place of its own: after 8 characters comes index 8, then 8 + 1 + 4 = 13,
    // and likewise 18 and 23.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

TEST(ControlLink, BuildsLinks) {
  EXPECT_EQ(ControlLink::url(StayAwake{true}, linkToken),
            std::string("ombrelith://control/stay-awake?on=1&token=") + linkToken);
  EXPECT_EQ(ControlLink::url(StayAwake{false}, "T"), "ombrelith://control/stay-awake?on=0&token=T");
  EXPECT_EQ(ControlLink::url(CleanKeyboard{}, "T"), "ombrelith://control/clean-keyboard?token=T");
  EXPECT_EQ(ControlLink::url(YourDay{}, "T"), "ombrelith://control/your-day?token=T");
  // Reserved characters in the token must be escaped. A bare & would end the token item early and
  // start another one.
  EXPECT_EQ(ControlLink::url(YourDay{}, "a b&c=d"), "ombrelith://control/your-day?token=a%20b%26c%3Dd");
}

TEST(ControlLink, EveryActionSurvivesItsLink) {
  const std::vector<Action> actions{StayAwake{true}, StayAwake{false}, CleanKeyboard{}, YourDay{}};
  // The last token holds the characters that delimit a link, a nested "&token=" and a two-byte
  // UTF-8 letter, so it survives only if building and reading agree on the escapes.
  for (const std::string& token : {std::string(linkToken), std::string("x"), std::string("a b&token=c#d%e?\xC3\xA9")}) {
    for (const auto& action : actions) {
      const auto link = ControlLink::url(action, token);
      // The link is optional and is dereferenced next, so a missing one has to end the test here.
      ASSERT_TRUE(link.has_value());
      SCOPED_TRACE(*link);
      EXPECT_EQ(ControlLink::action(*link, token), action);
    }
  }
}

TEST(ControlLink, ReadsOnlyWhatTheTokenAllows) {
  const std::string t = linkToken;
  // expected is the token the reader holds, which may be absent; an action of nullopt means the
  // link is refused.
  struct Case {
    std::string link;
    std::optional<std::string> expected;
    std::optional<Action> action;
  };
  // The token is compared whole: one character short or one too many is refused. An empty expected
  // token matches nothing, not even an empty token in the link. A port and a fragment don't affect
  // the result, while an extra path segment does. For Stay Awake, a decoded "1" turns it on; other
  // values or no value read as off.
  const std::vector<Case> cases{
      {"ombrelith://control/your-day?token=" + t, t, YourDay{}},
      {"ombrelith://control/your-day?token=" + t.substr(1), t, std::nullopt},  // wrong token
      {"ombrelith://control/your-day?token=" + t + "0", t, std::nullopt},
      {"ombrelith://control/your-day?on=1", t, std::nullopt},   // no token item
      {"ombrelith://control/your-day?token", t, std::nullopt},  // an item without a value
      {"ombrelith://control/your-day", t, std::nullopt},        // no query at all
      {"ombrelith://control/your-day?", t, std::nullopt},
      {"ombrelith://control/your-day?token=", std::string(), std::nullopt},  // a caller without a token
      {"ombrelith://control/your-day?token=" + t, std::nullopt, std::nullopt},
      {"ombrelith://control/your-day?token=WRONG&token=" + t, t, std::nullopt},  // the first token counts
      {"ombrelith://control/your-day?token=" + t + "&token=WRONG", t, YourDay{}},
      {"Ombrelith://control/your-day?token=" + t, t, std::nullopt},  // case of the scheme
      {"ombrelith://Control/your-day?token=" + t, t, std::nullopt},  // case of the host
      {"https://control/your-day?token=" + t, t, std::nullopt},
      {"ombrelith:/your-day?token=" + t, t, std::nullopt},  // no host
      {"ombrelith://control/?token=" + t, t, std::nullopt},
      {"ombrelith://control/stay-awake/more?on=1&token=" + t, t, std::nullopt},
      {"ombrelith://control/Your-Day?token=" + t, t, std::nullopt},
      {"ombrelith://control/clean-keyboard?token=" + t, t, CleanKeyboard{}},
      {"ombrelith://control/stay-awake?on=1&token=" + t, t, StayAwake{true}},
      {"ombrelith://control/stay-awake?token=" + t + "&on=1", t, StayAwake{true}},  // any item order
      {"ombrelith://control/stay-awake?on=0&token=" + t, t, StayAwake{false}},
      {"ombrelith://control/stay-awake?token=" + t, t, StayAwake{false}},  // no "on"
      {"ombrelith://control/stay-awake?on&token=" + t, t, StayAwake{false}},
      {"ombrelith://control/stay-awake?on=true&token=" + t, t, StayAwake{false}},
      {"ombrelith://control/stay-awake?on=0&on=1&token=" + t, t, StayAwake{false}},  // the first "on" counts
      {"ombrelith://control/stay%2Dawake?on=%31&token=" + t, t, StayAwake{true}},    // percent-decoded
      {"ombrelith://control/your-day?token=" + t + "#later", t, YourDay{}},
      {"ombrelith://control:80/your-day?token=" + t, t, YourDay{}},
      {"ombrelith://control/your-day?token=%zz", t, std::nullopt},  // broken escape
      {"ombrelith://control/your-day?token=" + t + "%", t, std::nullopt},
      {"ombrelith://control/your day?token=" + t, t, std::nullopt},  // not a link as it stands
      {"", t, std::nullopt},
      {"control/your-day?token=" + t, t, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(ControlLink::action(c.link, c.expected), c.action);
  }
}

TEST(ControlState, FileForm) {
  const ControlState state{linkToken, true};
  // The exact text is pinned, including key order and the lack of spaces.
  EXPECT_EQ(state.encoded(), std::string(R"({"token":")") + linkToken + R"(","stayAwake":true})");
  EXPECT_EQ(ControlState::decode(state.encoded()), state);
  // The controls file sits beside the snapshot: the folder is kept and the file name replaced.
  EXPECT_EQ(ControlState::fileURL("/g/Library/Application Support/widget-snapshot.json"),
            fs::path("/g/Library/Application Support/controls.json"));

  struct Case {
    const char* text;
    std::optional<ControlState> state;
  };
  // Key order is free and unknown keys are ignored, but both known keys must be present with the
  // right type. The string "true" does not pass for a boolean, nor null for off.
  const std::vector<Case> cases{
      {R"({"stayAwake":false,"token":"T"})", ControlState{"T", false}},
      {R"({"token":"T","stayAwake":true,"kind":"new"})", ControlState{"T", true}},
      {R"({"token":"T"})", std::nullopt},
      {R"({"stayAwake":true})", std::nullopt},
      {R"({"token":"T","stayAwake":"true"})", std::nullopt},
      {R"({"token":7,"stayAwake":true})", std::nullopt},
      {R"({"token":"T","stayAwake":null})", std::nullopt},
      {R"(["T",true])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ControlState::decode(c.text), c.state);
  }
}

TEST(ControlPublisher, KeepsTheFilesTokenOrMakesOne) {
  testing::TestFolder folder;
  const auto file = folder / "controls.json";
  const ControlPublisher fresh(file, {});
  EXPECT_TRUE(looksLikeUpperCaseUUID(fresh.token())) << fresh.token();
  // Building the first publisher wrote no file, otherwise the second would have read back the same
  // token.
  EXPECT_NE(ControlPublisher(file, {}).token(), fresh.token());  // random, never a constant

  folder.write("controls.json", std::string(R"({"token":")") + linkToken + R"(","stayAwake":false})");
  EXPECT_EQ(ControlPublisher(file, {}).token(), linkToken);
  // An empty token, broken JSON and a missing flag each count as no usable file, so a new token is
  // made. In the last case even the readable "T" is dropped.
  for (const char* unusable : {R"({"token":"","stayAwake":false})", "{not json", R"({"token":"T"})"}) {
    SCOPED_TRACE(unusable);
    folder.write("controls.json", unusable);
    EXPECT_TRUE(looksLikeUpperCaseUUID(ControlPublisher(file, {}).token()));
  }
}

TEST(ControlPublisher, WritesOnlyWhatTheFileLacks) {
  testing::TestFolder folder;
  // The test does not create the Group folder itself; the first publish has to succeed all the
  // same.
  const auto file = folder / "Group/controls.json";
  // Counts the publisher's callback, which stands for one completed write in the checks below.
  int reloads = 0;
  ControlPublisher publisher(file, [&] { ++reloads; });

  EXPECT_TRUE(publisher.publish(true));
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(ControlState::read(file), (ControlState{publisher.token(), true}));
  EXPECT_TRUE(publisher.publish(true));  // the same flag: no write
  EXPECT_EQ(reloads, 1);

  // Deleted from outside: the same flag is written again, or the controls
  // would read "not ready" until Stay Awake changed.
  fs::remove(file);
  EXPECT_TRUE(publisher.publish(true));
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(ControlState::read(file), (ControlState{publisher.token(), true}));

  // A changed flag is written although the file exists, and the token stays the same, so links
  // made earlier still match.
  EXPECT_TRUE(publisher.publish(false));
  EXPECT_EQ(reloads, 3);
  EXPECT_EQ(ControlState::read(file), (ControlState{publisher.token(), false}));
}

TEST(ControlPublisher, AFailedWriteIsTriedAgain) {
  testing::TestFolder folder;
  // A regular file named Group makes it impossible to have a folder at that path, so the write
  // fails whatever the user's permissions are.
  const auto blocker = folder.write("Group", "a file where the folder should be");
  int reloads = 0;
  ControlPublisher publisher(blocker / "controls.json", [&] { ++reloads; });
  testing::LogCapture log("readouts", "widget-feed");
  EXPECT_FALSE(publisher.publish(true));
  EXPECT_FALSE(publisher.publish(true));
  EXPECT_EQ(reloads, 0);
  // Two failed attempts leave one log line, so repeated publishing does not flood the log.
  EXPECT_EQ(log.count("Controls file write failed: "), 1u);
  fs::remove(blocker);
  // The flag equals that of the failed calls. It is written now because a failure must not be
  // remembered as published.
  EXPECT_TRUE(publisher.publish(true));
  EXPECT_EQ(reloads, 1);
}

// Runs `run` in a child process in which getrandom(2) fails with ENOSYS, as
// under a sandbox that forbids it; the text `run` answers, or nothing when
// such a child could not be made.
std::optional<std::string> withoutGetrandom(const std::function<std::string()>& run) {
  // Carries the answer from child to parent. The local name hides the function, hence the :: on
  // the call.
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  // A seccomp filter cannot be taken off again, so it goes into a child and leaves the test
  // process as it was.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    // System call numbers depend on the architecture, so that is compared first. On x86-64 the
    // jump skips one instruction, over the ALLOW, and loads the call number. SYS_getrandom then
    // falls through to the ENOSYS return, while another number skips one instruction to the final
    // ALLOW.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // An unprivileged process may install a filter only after setting no_new_privs, so the order
    // matters. Exit code 2 makes the parent return nullopt.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      ::_exit(2);
    const std::string answer = run();
    // A short write counts as failure, so a truncated answer is not taken for a whole one. _exit
    // ends the child without running the exit handlers and buffered output copied from the test
    // process.
    const bool written = ::write(pipe[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  std::string answer;
  char buffer[256];
  // Reading ends at 0, which needs the parent's own write end closed first. It comes before
  // waitpid because a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  // A failed fork is caught first, before -1 could reach waitpid as "any child". A child killed by
  // a signal did not exit normally and also gives nullopt.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return answer;
}

TEST(ControlPublisher, TheTokenComesFromTheKernelOrThereIsNone) {
  testing::TestFolder folder;
  const auto file = folder / "controls.json";
  // Joins the token and the outcome of publish with a bar, so one string brings both out of the
  // child.
  const auto answer = withoutGetrandom([&] {
    ControlPublisher publisher(file, {});
    return publisher.token() + (publisher.publish(true) ? "|published" : "|not published");
  });
  // Without the filter the test could prove nothing, so it is skipped, not failed.
  if (!answer) GTEST_SKIP() << "cannot filter system calls here";
  // Nothing stands before the bar: the token is empty, with no weaker random source used in its
  // place.
  EXPECT_EQ(*answer, "|not published");
  EXPECT_FALSE(fs::exists(file));
  // The same with the kernel answering.
  EXPECT_TRUE(looksLikeUpperCaseUUID(ControlPublisher(file, {}).token()));
}

}  // namespace control_link_tests
}  // namespace ombrelith::readouts
