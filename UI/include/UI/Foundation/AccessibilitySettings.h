#pragma once

// The desktop's wishes for less motion and for more contrast, held once for
// the whole app. The desktop's settings portal gives them and is followed
// while the app runs; a launch argument ("-reduceMotion YES|NO",
// "-increasedContrast YES|NO") fixes one for the run. Without a portal the
// defaults hold: motion on, standard contrast. Every view that animates, or
// draws a stronger form under increased contrast, asks this object when it
// animates or paints and follows `changed`.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::platform {
class DesktopAccessibilityWatch;
struct DesktopAccessibility;
}  // namespace ombrelith::platform

namespace ombrelith::ui {

class AccessibilitySettings final : public QObject {
  Q_OBJECT

 public:
  struct Overrides {
    std::optional<bool> reduceMotion;
    std::optional<Contrast> contrast;
    friend bool operator==(const Overrides&, const Overrides&) = default;
  };

  // The app's one object: the session bus's portal, with the overrides of
  // the application's launch arguments; made on first use. Tests and
  // renders may install another for a while (none: the app's own again).
  static AccessibilitySettings& shared();
  static void install(AccessibilitySettings* settings);

  // Follows the portal on the bus at `busAddress` (the session bus when
  // empty); `followsDesktop` false reads no bus at all (the defaults).
  explicit AccessibilitySettings(const std::string& busAddress = {}, bool followsDesktop = true,
                                 QObject* parent = nullptr);
  ~AccessibilitySettings() override;

  bool reduceMotion() const;
  Contrast contrast() const;
  bool increasedContrast() const { return contrast() == Contrast::increased; }

  // What the launch arguments fix: "-reduceMotion" and "-increasedContrast"
  // followed by YES, TRUE or 1 (on) or NO, FALSE or 0 (off), in any case; an
  // argument with another value fixes nothing.
  static Overrides overridesFrom(std::span<const std::string> arguments);
  void setOverrides(Overrides overrides);
  const Overrides& overrides() const { return overrides_; }

 signals:
  // Either setting changed.
  void changed();

 private:
  void desktopChanged(bool reduceMotion, bool increasedContrast);

  std::unique_ptr<platform::DesktopAccessibilityWatch> watch_;
  bool desktopReduceMotion_ = false;
  bool desktopIncreasedContrast_ = false;
  Overrides overrides_;
};

// Calls `apply` with the app's contrast now and again on each change, for
// as long as `receiver` lives.
void followContrast(QObject* receiver, std::function<void(Contrast)> apply);

}  // namespace ombrelith::ui
