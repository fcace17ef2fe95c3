/*
 * Keeps the details of one process up to date by reading them again and again while running, and
 * prepares them as texts and rows. load() hands the read to the runner, and the answer returns
 * through the application's event loop to apply(), which announces changes and sets the timer for
 * the next read. open() and goBack() switch the process and keep the way back. The trail collects
 * processor and memory points from snapshots, apart from those reads.
 */
#include "UI/Shared/Apps/ProcessDetailsModel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QUrl>
#include <algorithm>

#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"
#include "Projects/ProcessRecords.h"
#include "UI/Foundation/PageParts.h"

namespace ombrelith::ui {

namespace {

template <class Work>
void onInterfaceThread(Work work) {
  // Queued even when called on the interface thread itself, so apply() does not run inside load().
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

ProcessDetailsModel::ProcessDetailsModel(std::int32_t pid, std::shared_ptr<projects::ProcessDetailsSource> source,
                                         Runner runner, std::int32_t ownPID, QObject* parent)
    : QObject(parent),
      pid_(pid),
      source_(std::move(source)),
      runner_(std::move(runner)),
      ownPID_(ownPID),
      names_(source_, runner_) {
  next_.setSingleShot(true);
  next_.setInterval(readIntervalMilliseconds);
  connect(&next_, &QTimer::timeout, this, [this] { load(); });
}

// Answers still queued share this flag and look at it before they touch the model.
ProcessDetailsModel::~ProcessDetailsModel() { *alive_ = false; }

void ProcessDetailsModel::start() {
  if (running_) return;
  running_ = true;
  // A read left over from before stop() goes on to schedule the next one, so a second is not
  // begun.
  if (!reading_) load();
}

void ProcessDetailsModel::stop() {
  running_ = false;
  next_.stop();
}

// One read at a time: reading_ stays set until apply() has the answer. The work given to the
// runner uses its own copies of the source and the pid, and merely carries the model's pointer
// along.
void ProcessDetailsModel::load() {
  if (!source_ || reading_) return;
  reading_ = true;
  const std::int32_t pid = pid_;
  runner_([source = source_, pid, alive = alive_, self = this] {
    auto answer = source->details(pid);
    onInterfaceThread([alive, self, pid, answer = std::move(answer)]() mutable {
      if (*alive) self->apply(pid, std::move(answer));
    });
  });
}

// Reading goes on after an exit, so a later answer for the same pid brings the phase back to
// loaded. The changed signal is sent when the details or the phase really differ.
void ProcessDetailsModel::apply(std::int32_t pid, std::optional<projects::ProcessDetails> answer) {
  reading_ = false;
  if (pid != pid_) {
    // The answer of a process left behind: the shown one is read at once.
    if (running_) load();
    return;
  }
  bool changes = false;
  if (!answer) {
    // Gone: the last details stay for the header.
    if (phase_ != Phase::exited) {
      phase_ = Phase::exited;
      changes = true;
    }
  } else {
    if (details_ != answer) {
      details_ = std::move(answer);
      changes = true;
    }
    if (phase_ != Phase::loaded) {
      phase_ = Phase::loaded;
      changes = true;
    }
  }
  if (changes) emit changed();
  scheduleRead();
}

void ProcessDetailsModel::scheduleRead() {
  // The interval counts from the answer, not from the start of the read, so slow reads don't pile
  // up.
  if (running_) next_.start();
}

// Remembers the process being left, under its pid if no name has been read yet. Opening 1 from 300
// puts 300 in the history, and goBack() takes it out and shows it again.
void ProcessDetailsModel::open(std::int32_t pid) {
  if (pid == pid_) return;
  history_.push_back({pid_, details_ ? details_->name : std::to_string(pid_)});
  show(pid);
}

void ProcessDetailsModel::goBack() {
  if (history_.empty()) return;
  const auto last = history_.back();
  history_.pop_back();
  show(last.pid);
}

// The old details go before either signal is sent, so no listener sees them under the new pid.
void ProcessDetailsModel::show(std::int32_t pid) {
  const bool moved = pid != pid_;
  pid_ = pid;
  details_.reset();
  phase_ = Phase::loading;
  emit changed();
  if (moved) emit pidChanged();
  // The new process is read at once; a read still in flight for the old
  // one is dropped when it answers, and then the new one is read.
  next_.stop();
  if (running_ && !reading_) load();
}

// Details outlive their process, so the phase must be loaded too. Pids 0 and 1 and Ombrelith's own
// process are excluded.
bool ProcessDetailsModel::canQuit() const {
  return details_ && phase_ == Phase::loaded && details_->isReadable && details_->pid > 1 &&
         details_->pid != ownPID_;
}

// Gives no reason while loading or after an exit, although canQuit() is false then as well.
std::optional<std::string> ProcessDetailsModel::cannotQuitReason() const {
  if (!details_ || phase_ != Phase::loaded || canQuit()) return std::nullopt;
  if (details_->pid == ownPID_) return uiText("This is Ombrelith.");
  return uiText("This process belongs to %@ or another user, so Ombrelith can't quit it.", core::systemName());
}

std::optional<core::ProcessSample> ProcessDetailsModel::processSample() const {
  if (!details_) return std::nullopt;
  core::ProcessSample sample;
  sample.pid = details_->pid;
  sample.name = details_->name;
  // An unknown footprint becomes 0 here and can no longer be told from a real zero.
  sample.footprintBytes = details_->footprintBytes.value_or(0);
  return sample;
}

// ---- Trail ----------------------------------------------------------------------

void ProcessTrail::record(const core::Snapshot& snapshot, std::int32_t pid) {
  // The same snapshot may be handed in twice, and must not add a second point or count as a second
  // miss.
  if (lastAt == snapshot.at) return;
  lastAt = snapshot.at;
  const auto found = std::find_if(snapshot.processes.begin(), snapshot.processes.end(),
                                  [pid](const core::ProcessSample& process) { return process.pid == pid; });
  if (found == snapshot.processes.end()) {
    // Counts misses in a row; finding the process again sets it back to zero. Points already
    // collected stay.
    ++missedSnapshots;
    return;
  }
  missedSnapshots = 0;
  // Both series get a point with the same id and time, so they stay equally long and can be
  // trimmed by the same number.
  cpu.push_back({nextID, snapshot.at, found->cpuPercent});
  memory.push_back({nextID, snapshot.at, static_cast<double>(found->footprintBytes)});
  ++nextID;
  if (cpu.size() > limit) {
    const auto extra = static_cast<std::ptrdiff_t>(cpu.size() - limit);
    cpu.erase(cpu.begin(), cpu.begin() + extra);
    memory.erase(memory.begin(), memory.begin() + extra);
  }
}

// ---- Texts ----------------------------------------------------------------------

namespace ProcessDetailsTexts {

std::string socketCountText(std::int64_t count) {
  return uiPlural("%lld socket", "%lld sockets", count, count);
}

std::string portCountText(std::int64_t count) { return uiPlural("%lld port", "%lld ports", count, count); }

// Files and sockets are named even at zero, the other two kinds from one on: "3 files · 0 sockets
// · 1 Unix socket".
std::string descriptorSummary(const projects::ProcessDetails& details) {
  const auto files = static_cast<std::int64_t>(details.openFiles.size());
  std::string text = uiPlural("%lld file", "%lld files", files, files);
  text += " · " + socketCountText(static_cast<std::int64_t>(details.sockets.size()));
  if (details.unixSocketCount >= 1)
    text += " · " + uiPlural("%lld Unix socket", "%lld Unix sockets", details.unixSocketCount, details.unixSocketCount);
  if (details.otherDescriptorCount >= 1) text += " · " + uiText("%lld other", details.otherDescriptorCount);
  return text;
}

std::vector<projects::SocketEntry> listeningSockets(const projects::ProcessDetails& details) {
  using projects::SocketTransport;
  std::vector<projects::SocketEntry> rows;
  for (const auto& socket : details.sockets) {
    const bool tcpListener = socket.transport == SocketTransport::tcp && socket.state == projects::TCPState::listen;
    // UDP has no listening state, so a bound port without a peer counts: port 5353 with no remote
    // address is listed, a socket connected to a remote port 53 is not.
    const bool udpBound = socket.transport == SocketTransport::udp && socket.localPort != 0 &&
                          (!socket.remoteAddress || socket.remotePort == 0);
    if (tcpListener || udpBound) rows.push_back(socket);
  }
  // By port, then by transport; entries equal in both, such as IPv4 and IPv6 on one port, keep the
  // order they were read in.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.localPort != b.localPort) return a.localPort < b.localPort;
    return core::toString(a.transport) < core::toString(b.transport);
  });
  return rows;
}

std::string reachability(const projects::SocketEntry& socket) {
  if (!socket.localAddress) return uiText("Every network");
  if (*socket.localAddress == "::1" || socket.localAddress->starts_with("127.")) return uiText("This computer only");
  return uiText("Networks on %@", *socket.localAddress);
}

std::string protocolText(const projects::SocketEntry& socket) {
  return projects::title(socket.transport) + (socket.isIPv6 ? "6" : "");
}

std::vector<projects::ProcessDetails::OpenFile> fileRows(const projects::ProcessDetails& details,
                                                         const std::string& query) {
  // Spaces around the query don't count, and a query of nothing but spaces shows every file.
  const QString trimmed = QString::fromStdString(query).trimmed();
  if (trimmed.isEmpty()) return details.openFiles;
  std::vector<projects::ProcessDetails::OpenFile> rows;
  for (const auto& file : details.openFiles)
    if (QString::fromStdString(file.path).contains(trimmed, Qt::CaseInsensitive)) rows.push_back(file);
  return rows;
}

// Matches the name or the title of the kind, so a kind can be typed to list its descriptors.
std::vector<projects::ProcessDetails::OtherDescriptor> otherRows(const projects::ProcessDetails& details,
                                                                 const std::string& query) {
  const QString trimmed = QString::fromStdString(query).trimmed();
  if (trimmed.isEmpty()) return details.otherDescriptors;
  std::vector<projects::ProcessDetails::OtherDescriptor> rows;
  for (const auto& descriptor : details.otherDescriptors)
    if (QString::fromStdString(descriptor.name).contains(trimmed, Qt::CaseInsensitive) ||
        QString::fromStdString(projects::title(descriptor.kind)).contains(trimmed, Qt::CaseInsensitive))
      rows.push_back(descriptor);
  return rows;
}

// The result follows the order of the open files, not of fds; a descriptor closed since then is
// left out.
std::vector<std::string> paths(const projects::ProcessDetails& details, const std::vector<std::int32_t>& fds) {
  std::vector<std::string> found;
  for (const auto& file : details.openFiles)
    if (std::find(fds.begin(), fds.end(), file.fd) != fds.end()) found.push_back(file.path);
  return found;
}

// Device paths are refused even though they exist, and so is a path deleted since the read.
bool isRevealable(const std::string& path) {
  return !path.starts_with("/dev/") && QFileInfo::exists(QString::fromStdString(path));
}

void reveal(const std::vector<std::string>& paths, const std::function<void(const std::string& text)>& tell) {
  for (const auto& path : paths) {
    if (!isRevealable(path)) continue;
    showInFiles(path, tell);
  }
}

// One path per line with no line break at the end. An empty list still replaces what the clipboard
// held.
void copyPaths(const std::vector<std::string>& paths) {
  auto* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += '\n';
    text += paths[i];
  }
  clipboard->clear();
  clipboard->setText(QString::fromStdString(text));
}

}  // namespace ProcessDetailsTexts

}  // namespace ombrelith::ui
