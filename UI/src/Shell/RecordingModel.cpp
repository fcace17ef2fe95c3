#include "UI/Shell/RecordingModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <system_error>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "UI/Foundation/PageParts.h"

namespace ombrelith::ui {

namespace {

auto recordingLog() { return core::logger("ui", "recording"); }

// Writes every byte, going on after short writes and interruptions; false
// on the first real error (a full disk, a removed device, a size limit).
bool recordingWriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::filesystem::path> recordingChooseFile(const std::string& proposedName,
                                                         const std::optional<std::filesystem::path>& startFolder) {
  auto dialog = RecordingModel::saveDialog(proposedName, startFolder);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog->selectedFiles().front().toStdString());
}

}  // namespace

std::unique_ptr<QFileDialog> RecordingModel::saveDialog(const std::string& proposedName,
                                                        const std::optional<std::filesystem::path>& startFolder) {
  auto dialog = std::make_unique<QFileDialog>(nullptr, QString::fromStdString(uiText("Record Activity")));
  // The desktop's own dialog has no place for a message; this one shows
  // what is saved under its fields.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(QString::fromStdString(uiText("Comma-separated text")) + QStringLiteral(" (*.csv)"));
  // The dialog itself gives a name typed without an ending ".csv", before
  // it asks whether to replace a file of that name: the file it asks about
  // is the one written. A name with another ending is the user's choice.
  dialog->setDefaultSuffix(QStringLiteral("csv"));
  dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(uiText("Start Recording")));
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    auto* message = new QLabel(
        QString::fromStdString(uiText("Every second's figures, for the computer and each busy app, until you stop or "
                                      "an hour passes.")),
        dialog.get());
    message->setObjectName(QStringLiteral("recordingMessage"));
    message->setWordWrap(true);
    grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
  }
  if (startFolder) dialog->setDirectory(QString::fromStdString(startFolder->string()));
  dialog->selectFile(QString::fromStdString(proposedName));
  return dialog;
}

namespace {

std::optional<std::filesystem::path> recordingDownloadsFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) return std::nullopt;
  std::error_code error;
  std::filesystem::path path(folder.toStdString());
  if (!std::filesystem::is_directory(path, error)) return std::nullopt;
  return path;
}

void recordingLiveTimer(core::Duration delay, std::function<void()> fire) {
  platform::ContinuousTimer::shared().after(delay, [fire = std::move(fire)]() mutable {
    if (auto* application = QCoreApplication::instance())
      QMetaObject::invokeMethod(application, std::move(fire), Qt::QueuedConnection);
  });
}

}  // namespace

RecordingModel::Services RecordingModel::liveServices() {
  Services services;
  services.chooser = &recordingChooseFile;
  services.showFile = [](const std::filesystem::path& file, std::function<void()> nothingOpened) {
    showInFiles(file.string(), [nothingOpened = std::move(nothingOpened)](const std::string&) {
      if (nothingOpened) nothingOpened();
    });
  };
  services.timer = &recordingLiveTimer;
  services.downloads = &recordingDownloadsFolder;
  return services;
}

RecordingModel::RecordingModel(QObject* parent) : RecordingModel(liveServices(), parent) {}

RecordingModel::RecordingModel(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
  if (!services_.clock) services_.clock = &core::WallClock::system();
}

RecordingModel::~RecordingModel() {
  // Dropping the model writes nothing more: the quit closes a running
  // recording first. The file closes with the handle.
  QObject::disconnect(quitObserver_);
  if (metrics_) metrics_->setVisible(false, LiveMetrics::Surface::recording);
}

void RecordingModel::useServices(Services services) {
  if (services.chooser) services_.chooser = std::move(services.chooser);
  if (services.showFile) services_.showFile = std::move(services.showFile);
  if (services.timer) services_.timer = std::move(services.timer);
  if (services.downloads) services_.downloads = std::move(services.downloads);
  if (services.clock) services_.clock = services.clock;
}

void RecordingModel::report(const std::string& text) {
  if (onFinished) onFinished(text);
}

void RecordingModel::start(LiveMetrics* metrics) {
  if (!services_.chooser) return;
  const core::Date now = services_.clock->now();
  const auto folder = services_.downloads ? services_.downloads() : std::nullopt;
  const auto chosen = services_.chooser(RecordingCSV::fileName(now), folder);
  if (!chosen || chosen->empty()) return;
  // The dialog ran its own event loop: take the time the recording begins.
  begin(*chosen, metrics, services_.clock->now());
}

void RecordingModel::begin(const std::filesystem::path& file, LiveMetrics* metrics, core::Date at) {
  stop(false);

  // The header goes in atomically, replacing any file of that name; the
  // lines are appended to it afterwards.
  core::UniqueFd handle;
  std::error_code error;
  if (auto created = core::writeFileAtomically(file, RecordingCSV::header() + '\n'); !created) {
    error = created.error();
  } else {
    handle.reset(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (!handle) error = std::error_code(errno, std::generic_category());
  }
  if (!handle) {
    recordingLog()->error("Recording: couldn't create the file ({})", error.message());
    report(uiText("Couldn't create the recording file."));
    return;
  }

  handle_ = std::move(handle);
  url_ = file;
  writeFailed_ = false;
  buffer_.clear();
  if (auto* application = QCoreApplication::instance()) {
    // At quit the gathered lines are written and the file closed, without
    // a sentence: nobody is left to read it.
    quitObserver_ = connect(application, &QCoreApplication::aboutToQuit, this, [this] { finish(); });
  }
  metrics_ = metrics;
  startedAt_ = at;
  snapshotCount_ = 0;
  if (metrics_) metrics_->setVisible(true, LiveMetrics::Surface::recording);

  auto token = std::make_shared<const int>(0);
  limitToken_ = token;
  if (services_.timer) {
    services_.timer(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(limitSeconds)),
                    [this, armed = std::weak_ptr<const int>(token)] {
                      // The token lives in this model: while it is there, so is the model.
                      const auto held = armed.lock();
                      if (held && held == limitToken_) stop(true);
                    });
  }
  emit changed();
}

void RecordingModel::record(const core::Snapshot& snapshot) {
  if (!handle_) return;
  for (const auto& line : RecordingCSV::rows(snapshot, dates)) {
    buffer_ += line;
    buffer_ += '\n';
  }
  ++snapshotCount_;
  if (buffer_.size() > flushThresholdBytes) flush();
  emit changed();
}

void RecordingModel::flush() {
  if (!handle_ || buffer_.empty()) return;
  if (!recordingWriteAll(handle_.get(), buffer_)) {
    recordingLog()->error("Recording: write failed ({})", std::error_code(errno, std::generic_category()).message());
    writeFailed_ = true;
  }
  // Text whose write failed is dropped, never tried again.
  buffer_.clear();
}

void RecordingModel::finish() {
  QObject::disconnect(quitObserver_);
  quitObserver_ = {};
  limitToken_.reset();
  flush();
  if (handle_) {
    // A failed close can be the only sign that written data never reached
    // the disk (a network folder, a full quota): it counts as a failed
    // write. An interrupted close has closed the descriptor all the same.
    if (::close(handle_.release()) != 0 && errno != EINTR) {
      recordingLog()->error("Recording: write failed ({})", std::error_code(errno, std::generic_category()).message());
      writeFailed_ = true;
    }
  }
  if (metrics_) metrics_->setVisible(false, LiveMetrics::Surface::recording);
  metrics_ = nullptr;
  startedAt_.reset();
  emit changed();
}

void RecordingModel::stop(bool showInFiles) {
  if (!url_ || !isRecording()) return;
  const std::int64_t count = snapshotCount_;
  finish();
  if (writeFailed_) {
    report(uiText("The recording couldn't be written in full. Is the disk full?"));
    return;
  }
  report(uiPlural("Recording saved: %lld reading in %@", "Recording saved: %lld readings in %@", count, count,
                  url_->filename().string()));
  if (showInFiles && services_.showFile)
    // The sentence is the one showInFiles tells every place.
    services_.showFile(*url_, [self = QPointer<RecordingModel>(this), file = url_->string()] {
      if (self) self->report(showInFilesFailedText(file));
    });
}

}  // namespace ombrelith::ui
