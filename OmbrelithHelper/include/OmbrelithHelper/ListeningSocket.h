#pragma once

// Where the helper listens: the socket systemd hands over when the socket
// unit starts it, or, for tests and manual runs, a socket it makes itself.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::helper {

// The one listening stream socket passed by systemd's socket activation;
// an error when the helper was not started that way.
std::expected<core::UniqueFd, std::string> activatedSocket();

// A socket made by the helper at `path`: mode 0660 and group `group` from the
// start, so that it is never open to every user. The file appears at `path`
// only once the socket listens with that mode and group, so a client that
// finds it can connect. A stale socket file left by an earlier run is
// replaced; one that still answers, or a file of any other kind, is an error.
class OwnSocket {
 public:
  static std::expected<OwnSocket, std::string> listenAt(const std::filesystem::path& path, gid_t group);
  OwnSocket(OwnSocket&&) noexcept;
  OwnSocket& operator=(OwnSocket&&) = delete;
  // Removes the socket file, if it is still the one made here.
  ~OwnSocket();

  int fd() const { return fd_.get(); }

 private:
  OwnSocket(std::filesystem::path path, core::UniqueFd fd, dev_t device, ino_t inode);
  std::filesystem::path path_;
  core::UniqueFd fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool owns_ = true;
};

}  // namespace ombrelith::helper
