#include "OmbrelithHelper/ListeningSocket.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include "FailureText.h"

namespace ombrelith::helper {

using core::UniqueFd;

namespace {

// Whether something still listens on the socket file at `address`.
bool answers(const sockaddr_un& address) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

std::expected<sockaddr_un, std::string> socketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().empty() || path.native().size() >= sizeof(address.sun_path))
    return std::unexpected(fmt::format("{}: path too long for a socket", path.native()));
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return address;
}

}  // namespace

std::expected<UniqueFd, std::string> activatedSocket() {
  const int count = ::sd_listen_fds(1);
  if (count < 0) return std::unexpected(failure("sd_listen_fds", -count));
  if (count == 0) return std::unexpected(std::string("not started through the socket unit"));
  if (count != 1) return std::unexpected(fmt::format("systemd passed {} sockets, not one", count));
  const int fd = SD_LISTEN_FDS_START;
  if (::sd_is_socket_unix(fd, SOCK_STREAM, 1, nullptr, 0) <= 0)
    return std::unexpected(std::string("the passed socket is not a listening Unix stream socket"));
  return UniqueFd(fd);
}

std::expected<OwnSocket, std::string> OwnSocket::listenAt(const std::filesystem::path& path, gid_t group) {
  // Made under a temporary name beside `path` and renamed into place once it
  // listens with its final mode and group: a client that sees the file can
  // connect at once, and nobody ever sees it half made.
  const std::filesystem::path temporary =
      path.parent_path() / fmt::format(".{}.{}.new", path.filename().native(), ::getpid());
  auto address = socketAddress(path);
  if (!address) return std::unexpected(address.error());
  auto temporaryAddress = socketAddress(temporary);
  if (!temporaryAddress) return std::unexpected(temporaryAddress.error());

  struct stat existing{};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return std::unexpected(fmt::format("{} exists and is not a socket", path.native()));
    // A stale one is replaced by the rename below.
    if (answers(*address)) return std::unexpected(fmt::format("{} is in use", path.native()));
  }
  // Left behind by an earlier run that had our pid and was killed midway.
  if (::lstat(temporary.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(temporary.c_str());

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(failure("socket", errno));
  // The file is created 0660, so there is no moment at which anyone may connect.
  const mode_t previous = ::umask(0117);
  const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*temporaryAddress), sizeof(*temporaryAddress));
  const int bindError = errno;
  ::umask(previous);
  if (bound != 0) return std::unexpected(failure(temporary.native(), bindError));

  struct stat made{};
  if (::lstat(temporary.c_str(), &made) != 0) return std::unexpected(failure(temporary.native(), errno));
  // Until the rename, the destructor removes the temporary file on failure.
  OwnSocket socket(temporary, std::move(fd), made.st_dev, made.st_ino);
  if (::listen(socket.fd(), SOMAXCONN) != 0) return std::unexpected(failure("listen", errno));
  if (::chown(temporary.c_str(), static_cast<uid_t>(-1), group) != 0)
    return std::unexpected(failure(fmt::format("group {} for {}", group, temporary.native()), errno));
  if (::chmod(temporary.c_str(), 0660) != 0) return std::unexpected(failure(temporary.native(), errno));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return std::unexpected(failure(path.native(), errno));
  socket.path_ = path;
  return socket;
}

OwnSocket::OwnSocket(std::filesystem::path path, UniqueFd fd, dev_t device, ino_t inode)
    : path_(std::move(path)), fd_(std::move(fd)), device_(device), inode_(inode) {}

OwnSocket::OwnSocket(OwnSocket&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      device_(other.device_),
      inode_(other.inode_),
      owns_(std::exchange(other.owns_, false)) {}

OwnSocket::~OwnSocket() {
  if (!owns_) return;
  struct stat now{};
  if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) ::unlink(path_.c_str());
}

}  // namespace ombrelith::helper
