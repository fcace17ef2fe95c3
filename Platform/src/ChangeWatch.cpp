/*
 * Tells whether anything has changed since the last look, by draining a non-blocking netlink
 * socket. The factories pair a socket with an optional subsystem filter, and changed() folds all
 * queued datagrams into one yes or no. A failed open surfaces only there, as EBADF.
 */
#include "Platform/ChangeWatch.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace ombrelith::platform {

namespace {

// The kernel's own uevent multicast group (the udev daemon rebroadcasts on 2).
constexpr unsigned kernelUeventGroup = 1;

core::UniqueFd openNetlink(int protocol, unsigned groups) {
  core::UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol));
  if (!fd) return fd;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = groups;
  // An unbound socket would hear no group and look like endless quiet, so this failure gives the
  // same empty descriptor as a failed socket().
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

}  // namespace

bool ueventMatches(const char* data, std::size_t size, const std::string& subsystem) {
  std::string_view message(data, size);
  if (message.starts_with("libudev")) return false;
  // The first field is "action@devpath"; the rest are KEY=value.
  auto header = message.find('\0');
  if (header == std::string_view::npos || message.substr(0, header).find('@') == std::string_view::npos) return false;
  message.remove_prefix(header + 1);
  while (!message.empty()) {
    auto end = message.find('\0');
    auto field = message.substr(0, end);
    // The first SUBSYSTEM field decides, compared whole: with "usb" wanted, "SUBSYSTEM=usb"
    // matches and "SUBSYSTEM=usbmisc" does not.
    if (field.starts_with("SUBSYSTEM=")) return field.substr(10) == subsystem;
    // A last field without its NUL gives npos, and npos + 1 would wrap to 0, removing nothing and
    // looping forever.
    message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
  }
  return false;
}

ChangeWatch ChangeWatch::kernelEvents(std::string subsystem) {
  return ChangeWatch(openNetlink(NETLINK_KOBJECT_UEVENT, kernelUeventGroup), std::move(subsystem));
}

ChangeWatch ChangeWatch::networkChanges() {
  // The empty subsystem turns filtering off, so any kernel message on these groups counts as a
  // change.
  return ChangeWatch(openNetlink(NETLINK_ROUTE, RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                                                    RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE),
                     {});
}

ChangeWatch ChangeWatch::overSocket(core::UniqueFd fd, std::string subsystem) {
  return ChangeWatch(std::move(fd), std::move(subsystem));
}

ChangeWatch ChangeWatch::unavailable() { return ChangeWatch(core::UniqueFd(), {}); }

std::expected<bool, int> ChangeWatch::changed() {
  if (!fd_) return std::unexpected(EBADF);
  bool posted = false;
  char buffer[8192];
  for (;;) {
    sockaddr_storage sender{};
    socklen_t senderSize = sizeof sender;
    ssize_t n =
        ::recvfrom(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An empty queue is the normal way out, not an error.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return posted;
      // Messages were dropped: one of them may have been a change.
      if (errno == ENOBUFS) {
        posted = true;
        continue;
      }
      return std::unexpected(errno);
    }
    if (n == 0) return posted;
    // Only the kernel (netlink port 0) speaks on these groups; ignore anyone else.
    if (sender.ss_family == AF_NETLINK && reinterpret_cast<const sockaddr_nl*>(&sender)->nl_pid != 0) continue;
    // Reading goes on after a match; datagrams left queued would report the same burst again on
    // the next call.
    if (subsystem_.empty() || ueventMatches(buffer, static_cast<std::size_t>(n), subsystem_)) posted = true;
  }
}

}  // namespace ombrelith::platform
