// The built program, started as a desktop would start it, with a home and
// runtime folder of its own and the offscreen platform.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <fstream>

#include "ProgramEnvironment.h"
#include "Readouts/ControlLink.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace program_tests {

// Gives each test a fresh home and runtime folder, so that instances started by different tests
// never meet.
class OmbrelithProgram : public ::testing::Test {
 protected:
  testing::TestFolder home;
  // Both paths are built from home, which therefore has to stay declared above them.
  std::filesystem::path runtime = home / "run";
  // Lies under home / "data" because programEnvironment sets XDG_DATA_HOME to that folder.
  std::filesystem::path controls =
      home / "data" / "Ombrelith" / "Group" / "controls.json";

  void SetUp() override {
    // The mode of a newly created folder depends on the umask, so the 0700 is set explicitly
    // afterwards.
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
  }

  // Without a display neither QT_QPA_PLATFORM nor DISPLAY is set; the environment starts empty, so
  // nothing of the desktop running the tests leaks in.
  QProcessEnvironment environment(bool display = true) const {
    return testing_support::programEnvironment(home.path(), runtime, display);
  }

  // Runs the program to its end.
  int runToEnd(const QStringList& arguments, std::string* errorOutput = nullptr, bool display = true,
               std::string* output = nullptr) {
    QProcess program;
    program.setProcessEnvironment(environment(display));
    program.start(OMBRELITH_PROGRAM, arguments);
    EXPECT_TRUE(program.waitForFinished(60'000));
    if (errorOutput) *errorOutput = program.readAllStandardError().toStdString();
    if (output) *output = program.readAllStandardOutput().toStdString();
    // A crash gives -1, so that it can't pass for one of the program's own exit codes.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  // Reads the file anew at each call, so a condition that polls it sees what the running program
  // has written since.
  std::optional<readouts::ControlState> controlState() const { return readouts::ControlState::read(controls); }

  // Polls every 50 ms without running Qt events, which is enough for changes made by another
  // process. The condition is tried before the deadline is looked at, so it is checked at least
  // once and again after the last sleep.
  bool waitFor(const std::function<bool()>& condition, int milliseconds = 60'000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(50);
    }
    return true;
  }
};

TEST_F(OmbrelithProgram, HandsOffToTheRunningAppAndQuitsInOrderOnSigterm) {
  QProcess app;
  app.setProcessEnvironment(environment());
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(OMBRELITH_PROGRAM, {"--background"});
  ASSERT_TRUE(app.waitForStarted());
  // The controls file marks the app as ready, and it holds the token that the links below need.
  ASSERT_TRUE(waitFor([&] { return controlState().has_value(); }));
  const auto token = controlState()->token;
  EXPECT_FALSE(controlState()->stayAwake);

  // A later launch hands its link over and ends with 0.
  EXPECT_EQ(
      runToEnd({QString::fromStdString(*readouts::ControlLink::url(readouts::ControlLink::StayAwake{true}, token))}),
      0);
  // The second launch may end before the first instance has acted on the link, so the state is
  // polled instead of read once.
  EXPECT_TRUE(waitFor([&] { return controlState() && controlState()->stayAwake; }));
  // A link with another token changes nothing (the first character always
  // differs: a token that starts with "0" must not be sent back unchanged).
  ASSERT_FALSE(token.empty());
  // Only the first character changes: "0ab" becomes "1ab" and "7ab" becomes "0ab". The length
  // stays the same, so the link differs from a valid one in the token's value alone.
  const std::string otherToken = std::string(1, token.front() == '0' ? '1' : '0') + token.substr(1);
  EXPECT_EQ(runToEnd({QString::fromStdString(
                *readouts::ControlLink::url(readouts::ControlLink::StayAwake{false}, otherToken))}),
            0);
  // That nothing happens can't be waited for; the pause gives the running app time to act on the
  // link if it were going to.
  QThread::msleep(300);
  EXPECT_TRUE(controlState()->stayAwake);

  ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
  ASSERT_TRUE(app.waitForFinished(30'000));
  // SIGTERM's default action would end the process as a crash, so a normal exit shows that the
  // program handled the signal.
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  // The quit sequence wrote the controls with Stay Awake off; the token stays.
  ASSERT_TRUE(controlState());
  EXPECT_FALSE(controlState()->stayAwake);
  EXPECT_EQ(controlState()->token, token);
}

TEST_F(OmbrelithProgram, WithoutADisplayItSaysSoInOneLine) {
  std::string errors;
  EXPECT_NE(runToEnd({}, &errors, false), 0);
  // Needed before the next check: with an empty string, find() gives npos and size() - 1 wraps
  // round to the same value, so the comparison would pass.
  ASSERT_FALSE(errors.empty());
  // The first newline is also the last character, which makes the output exactly one line.
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
  EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
  // Intents need none.
  std::string output;
  // A known intent with no history to answer from ends with 1; --intent without a name ends with 2
  // and lists phrases such as the one looked for below.
  EXPECT_EQ(runToEnd({"--intent", "agent-time"}, &errors, false, &output), 1);
  EXPECT_EQ(errors, "Ombrelith hasn't recorded any history yet.\n");
  EXPECT_EQ(runToEnd({"--intent"}, &errors, false), 2);
  EXPECT_NE(errors.find("How's my computer doing in Ombrelith"), std::string::npos);
}

TEST_F(OmbrelithProgram, AnInstanceFolderOthersCanEnterStopsItLoudly) {
  // Made before the program runs, so it finds the folder already there with a mode that lets group
  // and others enter.
  std::filesystem::create_directory(runtime / "ombrelith");
  ::chmod((runtime / "ombrelith").c_str(), 0755);
  std::string errors;
  // Even --quit, which starts nothing lasting, is refused.
  EXPECT_EQ(runToEnd({"--quit"}, &errors), 1);
  EXPECT_NE(errors.find("not starting"), std::string::npos) << errors;
  EXPECT_NE(errors.find("not a folder private to this user"), std::string::npos) << errors;
}

TEST_F(OmbrelithProgram, TheDesktopEntryDeclaresTheSchemeAndTheProfileType) {
  const std::string validator = OMBRELITH_DESKTOP_FILE_VALIDATE;
  // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing; the validation
  // is then left out and the checks below still run.
  if (!validator.empty() && validator.find("NOTFOUND") == std::string::npos) {
    QProcess validate;
    validate.start(QString::fromStdString(validator), {OMBRELITH_DESKTOP_FILE});
    ASSERT_TRUE(validate.waitForFinished());
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
  }
  // Without the validator (and with it), the keys that matter.
  std::ifstream entry(OMBRELITH_DESKTOP_FILE);
  std::map<std::string, std::string> keys;
  std::string line;
  std::getline(entry, line);
  EXPECT_EQ(line, "[Desktop Entry]");
  // Splits at the first "=" only, so a value may contain more of them: "Exec=Ombrelith %U" gives
  // "Exec" and "Ombrelith %U". Lines without one are skipped, and a key that is missing altogether
  // reads as empty below and fails its comparison.
  while (std::getline(entry, line))
    if (const auto equals = line.find('='); equals != std::string::npos)
      keys[line.substr(0, equals)] = line.substr(equals + 1);
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "Ombrelith");
  EXPECT_EQ(keys["Exec"], "Ombrelith %U");
  EXPECT_EQ(keys["Icon"], "app.ombrelith.Ombrelith");
  EXPECT_EQ(keys["MimeType"], "x-scheme-handler/ombrelith;application/x-ombrelithreport;");
  std::ifstream mime(OMBRELITH_MIME_FILE);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string types((std::istreambuf_iterator<char>(mime)), {});
  EXPECT_NE(types.find("type=\"application/x-ombrelithreport\""), std::string::npos);
  EXPECT_NE(types.find("pattern=\"*.ombrelithreport\""), std::string::npos);
}

TEST_F(OmbrelithProgram, InstallsTheDesktopFilesAndConfiguresThePackage) {
  QProcess install;
  // The prefix lies in the temporary home, so the installation leaves the system's own folders
  // alone.
  install.start("cmake", {"--install", OMBRELITH_BUILD_DIR, "--component", "desktop", "--prefix",
                          QString::fromStdString((home / "prefix").string())});
  ASSERT_TRUE(install.waitForFinished(60'000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
  for (const char* installed :
       {"share/applications/app.ombrelith.Ombrelith.desktop", "share/mime/packages/app.ombrelith.Ombrelith.xml",
        "share/icons/hicolor/scalable/apps/app.ombrelith.Ombrelith.svg"})
    EXPECT_TRUE(std::filesystem::exists(home / "prefix" / installed)) << installed;

  // The generated configuration is checked as text; no package is built.
  std::ifstream config(std::filesystem::path(OMBRELITH_BUILD_DIR) / "CPackConfig.cmake");
  const std::string text((std::istreambuf_iterator<char>(config)), {});
  EXPECT_NE(text.find("set(CPACK_PACKAGE_NAME \"ombrelith\")"), std::string::npos);
  EXPECT_NE(text.find("CPACK_DEBIAN_PACKAGE_SHLIBDEPS"), std::string::npos);
}

}  // namespace program_tests
}  // namespace ombrelith::shell
