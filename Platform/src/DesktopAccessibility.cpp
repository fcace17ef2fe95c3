/*
 * Follows the desktop's contrast and motion settings through the portal's Settings interface on
 * D-Bus. Starting a watch subscribes to changes, reads both settings once and then runs a thread
 * that dispatches bus messages until the destructor wakes it. Each signal is applied to a copy of
 * the current values, and the owner is told only when the result differs. The mutex guards those
 * values, since current may be called from other threads. Without a subscription no thread runs
 * and the watch keeps the values it first read.
 */
#include "Platform/DesktopAccessibility.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"

namespace ombrelith::platform {

namespace {

using namespace std::chrono_literals;

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr std::string_view appearanceSpace = "org.freedesktop.appearance";
constexpr std::string_view interfaceSpace = "org.gnome.desktop.interface";

auto accessibilityLog() { return core::logger("ui", "appearance"); }

// One setting's value. ReadOne answers the value in a variant; portals older
// than version 2 have only Read, which wraps it in one variant more.
std::optional<BusValue> readSetting(Bus& bus, std::string_view space, std::string_view key) {
  auto reply =
      bus.call({portalName, portalPath, settingsInterface, "ReadOne", {std::string(space), std::string(key)}, 1s, "v"});
  // Only an unknown method leads to the older call, so a portal that fails in another way, such as
  // by a timeout, does not cost a second wait.
  if (!reply && reply.error().name == "org.freedesktop.DBus.Error.UnknownMethod")
    reply =
        bus.call({portalName, portalPath, settingsInterface, "Read", {std::string(space), std::string(key)}, 1s, "v"});
  if (!reply) return std::nullopt;
  return reply->front().unwrapped();
}

}  // namespace

// True only when the setting is one of the two known here and its value has the expected type;
// otherwise the settings stay untouched. The first read and later signals both go through here, so
// they follow the same rules.
bool applyPortalSetting(DesktopAccessibility& settings, std::string_view space, std::string_view key,
                        const BusValue& value) {
  const BusValue& inner = value.unwrapped();
  if (space == appearanceSpace && key == "contrast") {
    // 0 is no preference, 1 high contrast; a value the portal may add later
    // asks for nothing we know.
    if (!std::holds_alternative<std::uint32_t>(inner.value)) return false;
    settings.increasedContrast = std::get<std::uint32_t>(inner.value) == 1;
    return true;
  }
  if (space == interfaceSpace && key == "enable-animations") {
    const auto animations = inner.boolean();
    if (!animations) return false;
    settings.reduceMotion = !*animations;
    return true;
  }
  return false;
}

// A setting that cannot be read keeps its default, and the other is still read.
DesktopAccessibility readDesktopAccessibility(Bus& bus) {
  DesktopAccessibility settings;
  if (auto contrast = readSetting(bus, appearanceSpace, "contrast"))
    applyPortalSetting(settings, appearanceSpace, "contrast", *contrast);
  if (auto animations = readSetting(bus, interfaceSpace, "enable-animations"))
    applyPortalSetting(settings, interfaceSpace, "enable-animations", *animations);
  return settings;
}

// Null only when there is no bus to talk to; a failed subscription still gives a watch.
std::unique_ptr<DesktopAccessibilityWatch> DesktopAccessibilityWatch::start(Changed changed,
                                                                            const std::string& address) {
  auto bus = address.empty() ? Bus::session() : Bus::at(address);
  if (!bus) {
    accessibilityLog()->info("The desktop's motion and contrast settings are not read: {}", bus.error().describe());
    return nullptr;
  }
  // The signal handler and the thread keep a plain pointer to the watch, so it must stay at one
  // address and outlive both.
  std::unique_ptr<DesktopAccessibilityWatch> watch(new DesktopAccessibilityWatch(std::move(*bus), std::move(changed)));
  // Subscribed before the first read, so a change in between is not lost.
  auto subscription = watch->bus_.subscribe({portalName, portalPath, settingsInterface, "SettingChanged"},
                                            [raw = watch.get()](const BusSignal& s) { raw->settingChanged(s); });
  if (subscription)
    watch->subscription_ = std::move(*subscription);
  else
    accessibilityLog()->info("Changes of the desktop's motion and contrast settings are not followed: {}",
                             subscription.error().describe());
  // Written without the lock, as the thread that shares it starts only below.
  watch->current_ = readDesktopAccessibility(watch->bus_);
  // Nonblocking, because run reads it after every wait, also when a bus message ended the wait; a
  // blocking read would hang there.
  watch->stop_ = core::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (watch->stop_ && subscription) watch->thread_ = std::thread([raw = watch.get()] { raw->run(); });
  return watch;
}

DesktopAccessibilityWatch::DesktopAccessibilityWatch(Bus bus, Changed changed)
    : bus_(std::move(bus)), changed_(std::move(changed)) {}

DesktopAccessibilityWatch::~DesktopAccessibilityWatch() {
  // The write ends the thread's wait, and the join keeps the members alive until it has left run.
  // Destroy the watch from another thread than its own, as a thread cannot join itself.
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
}

DesktopAccessibility DesktopAccessibilityWatch::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void DesktopAccessibilityWatch::settingChanged(const BusSignal& signal) {
  if (signal.arguments.size() < 3) return;
  const std::string* space = signal.arguments[0].text();
  const std::string* key = signal.arguments[1].text();
  if (!space || !key) return;
  DesktopAccessibility now;
  {
    std::lock_guard lock(mutex_);
    now = current_;
    // Working on a copy leaves current_ alone when the signal is about another setting, and a
    // repeated value is not reported.
    if (!applyPortalSetting(now, *space, *key, signal.arguments[2]) || now == current_) return;
    current_ = now;
  }
  // Called after the lock is released, so the owner may call current from here without a deadlock.
  if (changed_) changed_(now);
}

void DesktopAccessibilityWatch::run() {
  core::setCurrentThreadName("app.ombrelith.accessibility");
  for (;;) {
    // Dispatching comes before the first wait, so messages the bus already holds are not left
    // until the next one arrives.
    if (auto handled = bus_.dispatch(); !handled) {
      accessibilityLog()->info("The desktop's motion and contrast settings are no longer followed: {}",
                               handled.error().describe());
      return;
    }
    if (auto waited = bus_.wait(stop_.get()); !waited) return;
    std::uint64_t count = 0;
    // The full eight bytes come only once the destructor has written; otherwise the read fails at
    // once and the loop goes on.
    if (::read(stop_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count)) return;
  }
}

}  // namespace ombrelith::platform
