/*
 * Keeps one running app per folder and passes a later launch's arguments to it. claim first tries
 * an exclusive lock on a file in the folder. The launch that gets it listens on a local socket
 * there; a launch that finds it held connects to that socket, sends its encoded hand-off and waits
 * for a one-byte reply. The lock alone decides who is primary, so the socket is only replaced
 * while the lock is held. When a claim fails, problem_ holds the reason.
 */
#include "Ombrelith/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fmt/format.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::shell {

namespace {

std::string instanceErrno(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// The largest message a client may send.
constexpr qint64 largestHandOffBytes = static_cast<qint64>(HandOff::largestPayload) + 64;

// The host's name as a file name's part: letters, digits, '.', '-' and '_',
// anything else as '_', at most 32 bytes.
std::string instanceHostName() {
  char name[256] = {};
  // The size passed leaves the last byte zero, so a name cut short is still terminated.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string out(name);
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  // Short, so that the socket's path stays within the kernel's limit.
  if (out.size() > 32) out.resize(32);
  // Dots pass the filter above, but these two names have a special meaning as path parts.
  if (out == "." || out == "..") out = "localhost";
  return out;
}

}  // namespace

std::expected<std::filesystem::path, SingleInstance::FolderProblem> SingleInstance::runtimeFolder(
    const core::EnvironmentLookup& env) {
  std::filesystem::path folder;
  // An unset, empty or relative value falls through to the cache directory.
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/') {
    folder = std::filesystem::path(*runtime) / "ombrelith";
  } else {
    const auto cache = core::cacheDirectory(env);
    if (auto error = core::createPrivateDirectories(cache))
      return std::unexpected(FolderProblem{false, cache.string() + ": " + error.message()});
    // The host's name keeps machines that share one home directory from meeting in the same
    // folder.
    folder = cache / ("instance-" + instanceHostName());
  }
  // A folder that already exists is accepted here only because its type, owner and mode are
  // checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(FolderProblem{false, instanceErrno(folder.string())});
  struct stat info {};
  // Not followed: a link must not lead us elsewhere.
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(FolderProblem{false, instanceErrno(folder.string())});
  // Any permission for group or others refuses the folder: 0750 & 077 leaves 050, while 0700
  // leaves 0. The flag true sets this refusal apart from the failed system calls, which give
  // false.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
    return std::unexpected(FolderProblem{true, folder.string() + " is not a folder private to this user"});
  return folder;
}

SingleInstance::SingleInstance(std::filesystem::path folder, std::function<void(HandOff)> onHandOff)
    : folder_(std::move(folder)), onHandOff_(std::move(onHandOff)) {}

SingleInstance::~SingleInstance() {
  // The server closes before the lock is released; otherwise a new primary could already be
  // listening on the same path while this one cleans up.
  if (server_) {
    server_->close();
    server_.reset();
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

// Looks for the lock in the kernel's table without trying to take it. In doubt it answers true:
// only a missing lock file, or a table that was read and has no matching line, gives false.
bool SingleInstance::isHeld(const std::filesystem::path& folder, const std::filesystem::path& locks) {
  struct stat file {};
  if (::stat((folder / std::string(lockName)).c_str(), &file) != 0) return errno != ENOENT;
  const auto table = core::readFile(locks, 4u << 20);
  if (!table) return true;
  // "1: FLOCK  ADVISORY  WRITE 4120 08:01:1234567 0 EOF": the device as
  // hexadecimal major and minor numbers, then the inode.
  const std::string wanted = fmt::format("{:02x}:{:02x}:{}", major(file.st_dev), minor(file.st_dev), file.st_ino);
  std::string_view rest = *table;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A line with "->" is a process waiting for a lock, not one holding it.
    if (line.find(" FLOCK ") == std::string_view::npos || line.find("->") != std::string_view::npos) continue;
    std::size_t at = 0;
    while (at < line.size()) {
      while (at < line.size() && line[at] == ' ') ++at;
      const auto stop = line.find(' ', at);
      // Whole fields are compared, so inode 123 does not match a line for inode 1234. For the last
      // field stop is npos, and substr then takes the rest of the line.
      if (line.substr(at, stop - at) == wanted) return true;
      if (stop == std::string_view::npos) break;
      at = stop;
    }
  }
  return false;
}

SingleInstance::Lock SingleInstance::acquire() {
  const auto lockPath = folder_ / std::string(lockName);
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and could keep the lock after the app ends.
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) {
    problem_ = instanceErrno(lockPath.string());
    return Lock::failed;
  }
  // The running app holds the lock for as long as it lives; the kernel
  // lets go of it when the app dies, however it dies.
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return Lock::acquired;
  // Kept because close may overwrite errno, which both the test and the message below need.
  const int lockError = errno;
  ::close(lockFd_);
  lockFd_ = -1;
  if (lockError != EWOULDBLOCK) {
    errno = lockError;
    problem_ = instanceErrno(lockPath.string());
    return Lock::failed;
  }
  return Lock::heldElsewhere;
}

SingleInstance::Claim SingleInstance::claim(const HandOff& handOff) {
  switch (acquire()) {
    case Lock::acquired:
      return listen() ? Claim::primary : Claim::failed;
    case Lock::heldElsewhere:
      return handOver(handOff);
    case Lock::failed:
      return Claim::failed;
  }
  return Claim::failed;
}

SingleInstance::Claim SingleInstance::handOver(const HandOff& handOff) {
  const auto message = handOff.encoded();
  if (!message) {
    problem_ = "too many or too long arguments to hand to the running app";
    return Claim::failed;
  }
  QLocalSocket socket;
  QElapsedTimer waited;
  waited.start();
  // The running app may still be on its way to listening.
  for (;;) {
    socket.connectToServer(QString::fromStdString(socketPath().string()));
    if (socket.waitForConnected(static_cast<int>(connectPatience.count()))) break;
    // Checked after each attempt, so a slow last attempt can carry the total wait past
    // connectPatience. An attempt that fails at once is repeated after 50 ms.
    if (waited.elapsed() >= connectPatience.count()) {
      problem_ = "the running app does not answer: " + socket.errorString().toStdString();
      return Claim::failed;
    }
    QThread::msleep(50);
  }
  socket.write(message->data(), static_cast<qint64>(message->size()));
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(static_cast<int>(replyPatience.count()))) break;
  // Bytes written only show that the message left this side; the reply shows that the running app
  // could read it.
  if (!socket.waitForReadyRead(static_cast<int>(replyPatience.count()))) {
    problem_ = "the running app did not confirm the hand-off";
    return Claim::failed;
  }
  char reply = 0;
  if (socket.read(&reply, 1) != 1 || reply != HandOff::accepted) {
    problem_ = "the running app refused the hand-off";
    return Claim::failed;
  }
  socket.disconnectFromServer();
  return Claim::handedOff;
}

bool SingleInstance::listen() {
  const QString path = QString::fromStdString(socketPath().string());
  // Holding the lock means any socket left there belongs to an app that died.
  QLocalServer::removeServer(path);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    problem_ = "cannot listen on " + socketPath().string() + ": " + server_->errorString().toStdString();
    server_.reset();
    return false;
  }
  // Qt gives the owner execute as well; a socket needs only read and write.
  ::chmod(socketPath().c_str(), 0600);
  acceptConnections();
  return true;
}

void SingleInstance::acceptConnections() {
  QObject::connect(server_.get(), &QLocalServer::newConnection, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      // A message may arrive in several parts; each connection gathers them in its own buffer,
      // read again from the start each time.
      auto buffer = std::make_shared<std::string>();
      auto* patience = new QTimer(socket);
      patience->setSingleShot(true);
      QObject::connect(patience, &QTimer::timeout, socket, [socket] { socket->abort(); });
      // A client that stays connected too long is cut off. The timer is the socket's child and
      // goes away with it.
      patience->start(clientPatience);
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        // Reads at most one byte past the limit. That extra byte makes an oversized message fail
        // the size test below, so it is refused instead of awaited further.
        const QByteArray bytes = socket->read(largestHandOffBytes - static_cast<qint64>(buffer->size()) + 1);
        buffer->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        auto reading = HandOffReading::read(*buffer);
        if (reading.status == HandOffReading::Status::incomplete &&
            static_cast<qint64>(buffer->size()) <= largestHandOffBytes)
          return;
        if (reading.status != HandOffReading::Status::complete) {
          core::logger("app", "model")->warn("Refused a malformed hand-off from another launch");
          socket->abort();
          return;
        }
        // The reply confirms that the message was understood, not that it has been acted on:
        // onHandOff_ runs later.
        socket->write(&HandOff::accepted, 1);
        socket->flush();
        socket->disconnectFromServer();
        // Handled from the loop, after this connection's own work.
        QTimer::singleShot(0, server_.get(), [this, handOff = std::move(*reading.handOff)]() mutable {
          if (onHandOff_) onHandOff_(std::move(handOff));
        });
      });
    }
  });
}

}  // namespace ombrelith::shell
