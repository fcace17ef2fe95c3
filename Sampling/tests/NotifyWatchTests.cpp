#include <gtest/gtest.h>

#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "Core/Foundation/UniqueFd.h"
#include "Sampling/NotifyWatch.h"

namespace ombrelith::sampling {
namespace notify_watch_tests {

std::string uevent(const std::string& subsystem) {
  using namespace std::string_literals;
  return "change@/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0\0ACTION=change\0"
         "DEVPATH=/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0\0SUBSYSTEM="s +
         subsystem + "\0POWER_SUPPLY_NAME=BAT0\0SEQNUM=4242"s;
}

// A watch fed through a datagram socket pair, as the kernel feeds the real one.
struct FedWatch {
  core::UniqueFd sender;
  std::optional<NotifyWatch> watch;

  explicit FedWatch(const std::string& subsystem = "power_supply") {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    sender.reset(fds[1]);
    watch.emplace(platform::ChangeWatch::overSocket(core::UniqueFd(fds[0]), subsystem));
  }
  void post(const std::string& message) const {
    ASSERT_EQ(::send(sender.get(), message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
  }
};

TEST(NotifyWatch, SeveralPostsAreOneChange) {
  FedWatch fed;
  EXPECT_TRUE(fed.watch->registered());
  EXPECT_FALSE(fed.watch->changed());
  for (int i = 0; i < 3; ++i) fed.post(uevent("power_supply"));
  EXPECT_TRUE(fed.watch->changed());
  EXPECT_FALSE(fed.watch->changed());  // the posts were consumed
}

TEST(NotifyWatch, OtherSubsystemsAndDaemonCopiesDoNotCount) {
  using namespace std::string_literals;
  FedWatch fed;
  fed.post(uevent("usb"));
  fed.post("libudev\0\xfe\xed\xca\xfe"s + uevent("power_supply"));  // the udev daemon's rebroadcast
  fed.post("not a uevent");
  EXPECT_FALSE(fed.watch->changed());
}

TEST(NotifyWatch, WatchesConsumeIndependently) {
  FedWatch first, second;
  first.post(uevent("power_supply"));
  second.post(uevent("power_supply"));
  EXPECT_TRUE(first.watch->changed());
  EXPECT_FALSE(first.watch->changed());
  EXPECT_TRUE(second.watch->changed());
}

TEST(NotifyWatch, UnregisteredOrFailingWatchAlwaysAnswersChanged) {
  NotifyWatch unknown("com.example.nothing");
  EXPECT_FALSE(unknown.registered());
  EXPECT_TRUE(unknown.changed());
  EXPECT_TRUE(unknown.changed());

  // A socket that cannot be read (a stream socket that is not connected).
  core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  NotifyWatch failing{platform::ChangeWatch::overSocket(std::move(fd), "power_supply")};
  EXPECT_TRUE(failing.registered());
  EXPECT_TRUE(failing.changed());
}

TEST(NotifyWatch, KernelSourcesOnThisMachine) {
  for (auto name : {NotifyWatch::powerSources, NotifyWatch::networkChange}) {
    NotifyWatch watch(name);
    if (!watch.registered()) {
      // Sandboxes often refuse netlink; the owner then reads on every tick.
      EXPECT_TRUE(watch.changed());
      continue;
    }
    watch.changed();  // whatever queued up since it was opened
    SUCCEED() << name << " is watched through netlink";
  }
}

}  // namespace notify_watch_tests
}  // namespace ombrelith::sampling
