#pragma once

// The activity recording: every snapshot's figures, for the whole computer
// and each busy app, written to a CSV file the user chooses, for up to an
// hour. The model asks for the file, writes the header, takes each snapshot
// from the snapshot loop, gathers the lines and writes them in chunks, and
// reports how it went in one sentence through onFinished. Everything here
// runs on the interface thread; writes are synchronous there.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/UniqueFd.h"
#include "Core/Records/Snapshot.h"
#include "Export/RecordingCSV.h"
#include "UI/Shared/Live/LiveMetrics.h"

class QFileDialog;

namespace ombrelith::ui {

using exporting::InternetDateFormatter;
using exporting::RecordingCSV;

class RecordingModel final : public QObject {
  Q_OBJECT

 public:
  // A write happens each time more than this much text has gathered.
  static constexpr std::size_t flushThresholdBytes = 32'768;
  // A recording stops by itself after this long, time asleep included.
  static constexpr double limitSeconds = 3'600;

  // The save dialog: the proposed file name and the folder to start in
  // (none without a downloads folder) in, the chosen path out; none when
  // the user cancels.
  using Chooser = std::function<std::optional<std::filesystem::path>(
      const std::string& proposedName, const std::optional<std::filesystem::path>& startFolder)>;
  // Shows a file selected in the file manager; runs `nothingOpened` (on the
  // interface thread) when nothing could show it.
  using FileRevealer = std::function<void(const std::filesystem::path& file, std::function<void()> nothingOpened)>;
  // Calls `fire` on the interface thread once `delay` has passed on the
  // continuous clock. A call cannot be withdrawn; the model ignores a stale
  // one.
  using LimitTimer = std::function<void(core::Duration delay, std::function<void()> fire)>;

  struct Services {
    Chooser chooser;
    FileRevealer showFile;
    LimitTimer timer;
    // Where the dialog starts; none when the user has no such folder.
    std::function<std::optional<std::filesystem::path>()> downloads;
    const core::WallClock* clock = nullptr;  // the system clock when none
  };
  // The file dialog, the desktop's file manager, the continuous timer and
  // the user's downloads folder.
  static Services liveServices();
  // The live chooser's save dialog, set up and not yet shown: its title, the
  // sentence saying what is saved, the proposed name and the start folder.
  static std::unique_ptr<QFileDialog> saveDialog(const std::string& proposedName,
                                                 const std::optional<std::filesystem::path>& startFolder);

  RecordingModel(QObject* parent = nullptr);
  explicit RecordingModel(Services services, QObject* parent = nullptr);
  ~RecordingModel() override;
  // Replaces the dialog, the file manager, the timer or the clock (tests, a
  // program without a desktop); empty members keep the current ones.
  void useServices(Services services);

  // True exactly while a recording runs.
  bool isRecording() const { return startedAt_.has_value(); }
  const std::optional<core::Date>& startedAt() const { return startedAt_; }
  // The file of the running recording, or of the last one after it ended.
  const std::optional<std::filesystem::path>& url() const { return url_; }
  // Snapshots (not lines) recorded since the start.
  std::int64_t snapshotCount() const { return snapshotCount_; }

  // Asks for the file and, when the user chooses one, begins recording
  // into it before returning. A cancelled dialog changes nothing. The live
  // model, when given, samples at the visible cadence while recording.
  void start(LiveMetrics* metrics);
  // Begins a recording into `file` at `at`, stopping (and reporting) the
  // running one first. The file is replaced by the header line; a failure
  // to create or open it is reported and leaves the model idle.
  void begin(const std::filesystem::path& file, LiveMetrics* metrics, core::Date at);
  // One snapshot's lines, while a recording runs; nothing otherwise.
  void record(const core::Snapshot& snapshot);
  // Ends the running recording and reports; with `showInFiles` a fully
  // written file is then shown selected in the file manager (and a sentence
  // says so when nothing could show it). Nothing happens while idle.
  void stop(bool showInFiles);

  // Formats the Time cells in the system's zone, following its changes.
  InternetDateFormatter dates;
  // The one-sentence result of a recording or of a failed start.
  std::function<void(const std::string&)> onFinished = [](const std::string&) {};

 signals:
  // The start, the file, the count or the end changed.
  void changed();

 private:
  void flush();
  // The closing steps: the gathered text written, the file closed, the
  // cadence released; no sentence.
  void finish();
  void report(const std::string& text);

  Services services_;
  std::optional<core::Date> startedAt_;
  std::optional<std::filesystem::path> url_;
  std::int64_t snapshotCount_ = 0;
  core::UniqueFd handle_;
  std::string buffer_;
  QPointer<LiveMetrics> metrics_;
  // Held while the limit is armed; a limit call that finds its token gone
  // (or replaced) belongs to an earlier recording.
  std::shared_ptr<const int> limitToken_;
  bool writeFailed_ = false;
  QMetaObject::Connection quitObserver_;
};

}  // namespace ombrelith::ui
