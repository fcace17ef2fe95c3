/*
 * Follows activity recordings from the save dialog to the finished file. The model's dialog, file
 * manager, timer, downloads folder and clock are replaced by scripted ones, while the files are
 * real and written to a test folder. A recording writes its header at once, gathers lines in
 * memory, writes them in large chunks and adds the rest when it stops. The tests compare the file
 * on disk with the lines expected at each stage, and read the sentences meant for the user from a
 * list.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {
namespace recording_model_tests {

// A Unix time in seconds, made relative to the reference clock by taking its offset away. Being
// fixed, it gives the same proposed file name on every run.
const core::Date recordingStart = core::dateFromReference(1'790'000'000 - core::ReferenceClock::unixOffset);

// A snapshot whose block is one "All apps" line and `apps` app lines.
core::Snapshot recordedSnapshot(int apps) {
  core::Snapshot snapshot;
  snapshot.at = recordingStart;
  snapshot.system.cpu.totalPercent = 17;
  for (int i = 0; i < apps; ++i) {
    core::AppAggregate app;
    app.app.id = "exe:app" + std::to_string(i);
    app.app.name = "App " + std::to_string(i);
    app.cpuPercent = 1;
    snapshot.apps.push_back(app);
  }
  return snapshot;
}

// The model over a scripted dialog, file manager and limit timer.
class RecordingModelFixture : public ::testing::Test {
 protected:
  // scripted() runs while the model is being constructed. It takes the address of the clock, which
  // is declared earlier and therefore exists by then; the lambdas hold this and read the other
  // members later.
  RecordingModelFixture() : clock(recordingStart), model(scripted()) {
    // Dates are written in UTC, so the rows don't depend on the time zone of the machine.
    model.dates = InternetDateFormatter(core::LocalCalendar("UTC"));
    model.onFinished = [this](const std::string& text) { sentences.push_back(text); };
  }

  RecordingModel::Services scripted() {
    RecordingModel::Services services;
    services.chooser = [this](const std::string& proposed, const std::optional<std::filesystem::path>& start) {
      proposedNames.push_back(proposed);
      startFolders.push_back(start);
      // An empty choice stands for a cancelled dialog, which is the state each test starts in.
      return choice;
    };
    services.showFile = [this](const std::filesystem::path& file, std::function<void()> nothingOpened) {
      shownFiles.push_back(file);
      // The second argument is the model's way of hearing that no file manager took the file.
      if (!fileManagerAnswers) nothingOpened();
    };
    // Keeps the callback instead of waiting, so a test decides when, and in what order, the limits
    // run out.
    services.timer = [this](core::Duration delay, std::function<void()> fire) {
      limitDelays.push_back(std::chrono::duration<double>(delay).count());
      limitCalls.push_back(std::move(fire));
    };
    services.downloads = [this] { return std::optional(folder.path()); };
    services.clock = &clock;
    return services;
  }

  // Reads the file from disk, so lines still held in memory don't appear. A recording must have
  // begun, because the path is dereferenced without a check.
  std::string contents() const { return testing::TestFolder::read(*model.url()); }

  testing::TestFolder folder;
  core::ManualClock clock;
  std::optional<std::filesystem::path> choice;
  std::vector<std::string> proposedNames;
  std::vector<std::optional<std::filesystem::path>> startFolders;
  std::vector<std::filesystem::path> shownFiles;
  bool fileManagerAnswers = true;
  std::vector<double> limitDelays;
  std::vector<std::function<void()>> limitCalls;
  std::vector<std::string> sentences;
  // Declared last, so it is destroyed first, while the lists its callbacks write to and the folder
  // still exist.
  RecordingModel model;
};

TEST_F(RecordingModelFixture, WritesTheHeaderAtOnceAndTheLinesInChunksUntilStopped) {
  LiveMetrics metrics(nullptr, false);
  choice = folder / "activity.csv";
  model.start(&metrics);
  EXPECT_EQ(proposedNames, std::vector<std::string>{RecordingCSV::fileName(recordingStart)});
  EXPECT_EQ(startFolders, std::vector<std::optional<std::filesystem::path>>{folder.path()});
  ASSERT_TRUE(model.isRecording());
  EXPECT_EQ(model.startedAt(), recordingStart);
  // While it runs, a recording keeps the metrics at the pace of a visible window, and stopping
  // gives that up again.
  EXPECT_EQ(metrics.cadence(), core::SamplingCadence::visible);
  EXPECT_EQ(limitDelays, std::vector<double>{3600});
  const std::string header = RecordingCSV::header() + '\n';
  EXPECT_EQ(contents(), header);

  // Each block is well over 1 kB; nothing reaches the file until more than
  // 32 kB have gathered, and then all of it does.
  const auto snapshot = recordedSnapshot(19);
  std::string block;
  for (const auto& line : RecordingCSV::rows(snapshot, model.dates)) block += line + '\n';
  // The smallest number of blocks that goes over the threshold. With a threshold of 32,000 and
  // blocks of 1,500 bytes, the division gives 21, and 22 blocks make 33,000. If the division is
  // exact, the extra block is still needed, since reaching the threshold is not enough.
  const std::size_t blocksPerWrite = RecordingModel::flushThresholdBytes / block.size() + 1;
  std::string expected = header;
  for (std::size_t i = 0; i < blocksPerWrite; ++i) {
    // Looked at before each record() call, so the last pass shows that all the earlier blocks were
    // still held back.
    EXPECT_EQ(contents(), header) << "block " << i;
    model.record(snapshot);
    expected += block;
  }
  EXPECT_EQ(contents(), expected);
  model.record(snapshot);
  expected += block;
  // The extra block is in memory, so the file is shorter than the expected text by exactly that
  // block.
  EXPECT_EQ(contents().size(), expected.size() - block.size());

  model.stop(true);
  EXPECT_EQ(contents(), expected);  // the rest is written at the end
  EXPECT_FALSE(model.isRecording());
  EXPECT_EQ(metrics.cadence(), core::SamplingCadence::idle);
  EXPECT_EQ(model.snapshotCount(), static_cast<std::int64_t>(blocksPerWrite + 1));
  EXPECT_EQ(sentences, std::vector<std::string>{"Recording saved: " + std::to_string(blocksPerWrite + 1) +
                                                " readings in activity.csv"});
  EXPECT_EQ(shownFiles, std::vector<std::filesystem::path>{folder / "activity.csv"});  // the file, selected
  EXPECT_EQ(model.url(), folder / "activity.csv");                                     // kept after the end
}

TEST_F(RecordingModelFixture, DoesNothingWhileIdleOrWhenTheDialogIsCancelled) {
  model.record(recordedSnapshot(2));
  model.stop(true);  // never started
  model.start(nullptr);
  // The idle record() and stop() calls before it neither opened the dialog nor produced a
  // sentence.
  EXPECT_EQ(proposedNames.size(), 1u);  // the dialog was asked and cancelled
  EXPECT_FALSE(model.isRecording());
  EXPECT_FALSE(model.url());

  choice = folder / "typed.csv";
  model.start(nullptr);
  ASSERT_EQ(model.url(), folder / "typed.csv");
  model.stop(false);
  model.stop(true);  // already stopped: no second sentence
  model.record(recordedSnapshot(2));
  // Just the header: the snapshot passed after stopping is dropped.
  EXPECT_EQ(testing::TestFolder::read(folder / "typed.csv"), RecordingCSV::header() + '\n');
  EXPECT_EQ(sentences, std::vector<std::string>{"Recording saved: 0 readings in typed.csv"});
  EXPECT_TRUE(shownFiles.empty());
  EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path().filename(), "typed.csv");
}

TEST_F(RecordingModelFixture, TheFileWrittenIsTheOneTheDialogAskedAbout) {
  // The dialog asked whether to replace "notes.txt"; "notes.txt.csv" was
  // never mentioned and stays as it is.
  folder.write("notes.txt.csv", "keep");
  folder.write("notes.txt", "replace me");
  choice = folder / "notes.txt";
  model.start(nullptr);
  // The path is used as it was chosen. Adding ".csv" would overwrite a neighbouring file the user
  // was never asked about.
  ASSERT_EQ(model.url(), folder / "notes.txt");
  model.stop(false);
  EXPECT_EQ(testing::TestFolder::read(folder / "notes.txt.csv"), "keep");
  EXPECT_EQ(testing::TestFolder::read(folder / "notes.txt"), RecordingCSV::header() + '\n');
}

TEST_F(RecordingModelFixture, AFileThatCannotBeCreatedIsReportedAndAnotherBeginEndsTheRunningOne) {
  testing::LogCapture log("ui", "recording");
  model.begin(folder / "first.csv", nullptr, recordingStart);
  // Held in memory at this point, so it reaches the file because the second begin() stops the
  // first recording properly.
  model.record(recordedSnapshot(1));
  // Beginning again ends the first recording (reported, files not shown),
  // even when the new file then fails.
  model.begin(folder / "gone" / "second.csv", nullptr, recordingStart);
  EXPECT_EQ(sentences, (std::vector<std::string>{"Recording saved: 1 reading in first.csv",
                                                 "Couldn't create the recording file."}));
  EXPECT_FALSE(model.isRecording());
  EXPECT_EQ(log.count("Recording: couldn't create the file"), 1u);
  // Header, "All apps" line and one app line, each with a line break. Calling recordedSnapshot()
  // again is fine, as it gives the same content each time.
  EXPECT_EQ(testing::TestFolder::read(folder / "first.csv").size(),
            RecordingCSV::header().size() + 1 + RecordingCSV::rows(recordedSnapshot(1), model.dates)[0].size() + 1 +
                RecordingCSV::rows(recordedSnapshot(1), model.dates)[1].size() + 1);
  EXPECT_TRUE(shownFiles.empty());
}

// A file-size limit makes the kernel refuse writes the way a full disk does.
class RecordingFileSizeLimit {
 public:
  // By default SIGXFSZ ends the process when a write goes past the limit. Ignoring it makes the
  // write fail with an error instead, which the code under test can then report.
  explicit RecordingFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    // Just the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without special rights.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // The limit and the signal handler belong to the whole process, so both are put back as soon as
  // the scope ends, before other files are written.
  ~RecordingFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_{};
  sighandler_t signal_{};
};

TEST_F(RecordingModelFixture, AFailedWriteIsReportedAtTheEndEvenWhenLaterWritesSucceed) {
  testing::LogCapture log("ui", "recording");
  model.begin(folder / "full.csv", nullptr, recordingStart);
  const auto snapshot = recordedSnapshot(19);
  {
    // The limit is far below the size of one chunk, so the first chunk can't be written whole. The
    // count in the loop condition keeps the test from running forever if no failure is ever
    // logged.
    RecordingFileSizeLimit limit(4096);
    while (log.count("Recording: write failed") == 0 && model.snapshotCount() < 1000) model.record(snapshot);
  }
  ASSERT_EQ(log.count("Recording: write failed"), 1u);
  // Part of the chunk may have been written, so the size is measured here instead of assumed.
  const auto afterFailure = std::filesystem::file_size(folder / "full.csv");
  model.record(snapshot);  // the recording goes on; this block is written at the end
  model.stop(true);
  EXPECT_GT(std::filesystem::file_size(folder / "full.csv"), afterFailure);
  // The later write succeeds, but the failure is remembered until the end and replaces the
  // sentence that reports a saved file.
  EXPECT_EQ(sentences, std::vector<std::string>{"The recording couldn't be written in full. Is the disk full?"});
  EXPECT_TRUE(shownFiles.empty());

  // The next recording starts with a clean slate.
  model.begin(folder / "next.csv", nullptr, recordingStart);
  model.stop(false);
  // Shows that the remembered failure does not carry over into another recording.
  EXPECT_EQ(sentences.back(), "Recording saved: 0 readings in next.csv");
}

TEST_F(RecordingModelFixture, TheHourLimitStopsOnlyItsOwnRecording) {
  model.begin(folder / "one.csv", nullptr, recordingStart);
  model.stop(false);
  model.begin(folder / "two.csv", nullptr, recordingStart);
  ASSERT_EQ(limitCalls.size(), 2u);
  // Stopping doesn't take back a limit that was already set, so the callback has to tell whether
  // the recording it belongs to is still the running one.
  limitCalls[0]();  // the first recording's limit, arriving late
  EXPECT_TRUE(model.isRecording());
  fileManagerAnswers = false;
  // Reaching the limit ends the recording and shows the file, as stop(true) does.
  limitCalls[1]();
  EXPECT_FALSE(model.isRecording());
  // Where nothing could show the file, a sentence says so.
  ASSERT_GE(sentences.size(), 2u);
  // The saved sentence comes first, because the file is complete whether or not it can be shown.
  EXPECT_EQ(sentences[sentences.size() - 2], "Recording saved: 0 readings in two.csv");
  EXPECT_EQ(sentences.back(), "Couldn't show “two.csv” in Files. It is in " + folder.path().string() + ".");
  EXPECT_EQ(shownFiles, std::vector<std::filesystem::path>{folder / "two.csv"});
}

TEST_F(RecordingModelFixture, QuittingWritesTheGatheredLinesWithoutASentence) {
  LiveMetrics metrics(nullptr, false);
  model.begin(folder / "quit.csv", &metrics, recordingStart);
  model.record(recordedSnapshot(1));
  // Emits the signal by name without ending the application. The direct connection runs the
  // handlers before the call returns, so the file can be checked at once.
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  EXPECT_FALSE(model.isRecording());
  EXPECT_EQ(metrics.cadence(), core::SamplingCadence::idle);
  const std::string written = contents();
  // The header, the "All apps" line and the line of the one app.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
  EXPECT_TRUE(sentences.empty());
  model.stop(true);  // nothing left to stop
  EXPECT_TRUE(sentences.empty());
}

// The save dialog says what a recording holds, as a sentence of its own.
TEST(RecordingSaveDialog, SaysWhatIsSaved) {
  testing::TestFolder downloads;
  // The dialog is built but not run, so its texts can be read without anyone closing it.
  auto dialog = RecordingModel::saveDialog("Activity.csv", downloads.path());
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Record Activity");
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept).toStdString(), "Start Recording");
  // Found by its object name, because the dialog contains other labels of its own.
  auto* message = dialog->findChild<QLabel*>(QStringLiteral("recordingMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text().toStdString(),
            "Every second's figures, for the computer and each busy app, until you stop or an hour passes.");
}

}  // namespace recording_model_tests
}  // namespace ombrelith::ui
