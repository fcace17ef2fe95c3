#pragma once

// The desktop's wishes for less motion and for more contrast, as the
// settings portal (org.freedesktop.portal.Settings on the session bus)
// publishes them: "org.freedesktop.appearance" "contrast" (1 asks for high
// contrast) and, on desktops that publish it, "org.gnome.desktop.interface"
// "enable-animations" (false asks for less motion). Without a portal, or for
// a key the portal does not publish, the defaults hold: motion on, standard
// contrast.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/Bus.h"

namespace ombrelith::platform {

struct DesktopAccessibility {
  bool reduceMotion = false;
  bool increasedContrast = false;
  friend bool operator==(const DesktopAccessibility&, const DesktopAccessibility&) = default;
};

// Applies one portal setting to `settings`. False, leaving it unchanged, for
// a setting that is neither of the two or whose value has another type.
bool applyPortalSetting(DesktopAccessibility& settings, std::string_view space, std::string_view key,
                        const BusValue& value);

// Both settings as the portal on `bus` answers now; a setting it does not
// answer keeps its default.
DesktopAccessibility readDesktopAccessibility(Bus& bus);

// Reads both settings once when started, then follows the portal's
// SettingChanged signal on a thread of its own, calling `changed` (on that
// thread) each time the pair changes.
class DesktopAccessibilityWatch {
 public:
  using Changed = std::function<void(const DesktopAccessibility&)>;

  // Watches the portal on the bus at `address` ("unix:path=..."; the session
  // bus when empty). None when there is no such bus; a bus without a portal
  // gives a watch that holds the defaults.
  static std::unique_ptr<DesktopAccessibilityWatch> start(Changed changed, const std::string& address = {});

  DesktopAccessibilityWatch(const DesktopAccessibilityWatch&) = delete;
  DesktopAccessibilityWatch& operator=(const DesktopAccessibilityWatch&) = delete;
  ~DesktopAccessibilityWatch();

  DesktopAccessibility current() const;

 private:
  DesktopAccessibilityWatch(Bus bus, Changed changed);
  void settingChanged(const BusSignal& signal);
  void run();

  Bus bus_;
  Changed changed_;
  BusSubscription subscription_;
  core::UniqueFd stop_;
  mutable std::mutex mutex_;
  DesktopAccessibility current_;
  std::thread thread_;
};

}  // namespace ombrelith::platform
