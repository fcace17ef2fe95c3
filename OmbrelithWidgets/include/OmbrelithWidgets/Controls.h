#pragma once

// The two controls (the Stay Awake switch and the Clean Keyboard button),
// the stay-awake widget's provider, and the reader of the controls file they
// and the today widget share. None of them acts itself: each action becomes
// a control link carrying the app's token, handed to the running app.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"
#include "OmbrelithWidgets/SystemWidgetProvider.h"
#include "Readouts/ControlLink.h"

namespace ombrelith::widgets {

// The way to the running app. The live one speaks over the app's
// one-instance channel and starts the app first when it is not running;
// tests use a fake.
class AppChannel {
 public:
  virtual ~AppChannel() = default;
  // Hands a control link to the app; the error says why it could not.
  virtual std::expected<void, std::string> open(const std::string& url) = 0;
  // Brings the app's main window forward.
  virtual std::expected<void, std::string> showMainWindow() = 0;
};

namespace ControlsFile {

// No usable controls file: the app has not run yet, or this build names no folder.
struct NotReady {
  std::string describe() const;  // "Open Ombrelith once, then try again."
  friend bool operator==(const NotReady&, const NotReady&) = default;
};

// The controls file's state; nothing for any failure to find, read or decode it.
std::optional<readouts::ControlState> state(const WidgetSetup& setup);

}  // namespace ControlsFile

// The Stay Awake switch's value: the file's state, off without one; the
// control gallery shows it off.
struct StayAwakeValue {
  static constexpr bool previewValue = false;
  static bool currentValue(const WidgetSetup& setup);
};

// The link an action hands over: the action with the file's token.
std::expected<std::string, ControlsFile::NotReady> controlURL(const readouts::ControlLink::Action& action,
                                                              const WidgetSetup& setup);

// The intents: each reads the controls file afresh, builds its link and
// hands it to the app. An error text for the widget comes back when there
// is no file, or when the app could not be reached.
struct ActionFailure {
  std::string text;
  friend bool operator==(const ActionFailure&, const ActionFailure&) = default;
};
std::expected<void, ActionFailure> performStayAwake(bool value, const WidgetSetup& setup, AppChannel& app);
std::expected<void, ActionFailure> performCleanKeyboard(const WidgetSetup& setup, AppChannel& app);
std::expected<void, ActionFailure> performYourDay(const WidgetSetup& setup, AppChannel& app);

// The stay-awake widget's entry: the file's Stay Awake state, absent
// without a usable file.
struct StayAwakeEntry {
  core::Date date;
  std::optional<bool> isOn;
  friend bool operator==(const StayAwakeEntry&, const StayAwakeEntry&) = default;
};

class StayAwakeProvider {
 public:
  explicit StayAwakeProvider(WidgetSetup setup) : setup_(std::move(setup)) {}
  // While loading: off, whatever the file says.
  StayAwakeEntry placeholder(core::Date now) const { return {now, false}; }
  // Also the gallery's preview.
  StayAwakeEntry snapshot(core::Date now) const;
  // One entry; never reloaded on a schedule.
  std::vector<StayAwakeEntry> timeline(core::Date now) const { return {snapshot(now)}; }

 private:
  WidgetSetup setup_;
};

}  // namespace ombrelith::widgets
