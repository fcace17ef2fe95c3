#pragma once

// Whether the kernel announced a change of some kind since the last look: a
// power supply's uevent (an adapter plugged in, a battery's status changed)
// or a change of network links, addresses or routes. Each watch owns one
// non-blocking netlink socket; looking drains what queued up since.

#include <cstddef>
#include <expected>
#include <string>
#include <utility>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::platform {

class ChangeWatch {
 public:
  // Kernel uevents (NETLINK_KOBJECT_UEVENT, the kernel's group) of one
  // subsystem, "power_supply" for instance.
  static ChangeWatch kernelEvents(std::string subsystem);
  // Link, address and route changes (NETLINK_ROUTE).
  static ChangeWatch networkChanges();
  // A watch over a socket the caller made and hands over (tests feed a
  // datagram socket pair with uevent-shaped messages). With a subsystem,
  // messages are read as uevents and filtered; with none, any message counts.
  static ChangeWatch overSocket(core::UniqueFd fd, std::string subsystem);
  // A watch that could not be set up.
  static ChangeWatch unavailable();

  ChangeWatch(ChangeWatch&& other) noexcept = default;
  ChangeWatch& operator=(ChangeWatch&& other) noexcept = default;

  // True when the socket is open: set up once, never again.
  bool isOpen() const { return static_cast<bool>(fd_); }

  // Drains the socket. True when a matching message came since the last
  // look, or when messages were lost (the socket's buffer overflowed, so a
  // change may have been among them); false when nothing came. The errno of
  // a failed read, or EBADF for a watch that is not open.
  std::expected<bool, int> changed();

 private:
  ChangeWatch(core::UniqueFd fd, std::string subsystem) : fd_(std::move(fd)), subsystem_(std::move(subsystem)) {}

  core::UniqueFd fd_;
  std::string subsystem_;  // empty: every message counts
};

// Whether a uevent message (a header line and NUL-separated KEY=value
// fields) is of the subsystem. Messages from the udev daemon, which begin
// "libudev", are not kernel uevents and never match.
bool ueventMatches(const char* data, std::size_t size, const std::string& subsystem);

}  // namespace ombrelith::platform
