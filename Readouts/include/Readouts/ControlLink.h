#pragma once

// What the app and the widget program share for the controls: the Stay Awake
// state and a token, kept in "controls.json" beside the widget file, and the
// "ombrelith://control/..." links by which the widget program asks the app
// to act. The token proves that a link came from someone who can read the
// shared folder; the app accepts a link only with its own token.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::readouts {

// The controls file: one compact JSON object, "token" then "stayAwake".
// Readers take the members in any order and ignore others; both are required.
struct ControlState {
  std::string token;  // the app's control token: a random UUID's upper-case text
  bool stayAwake = false;

  static constexpr std::string_view fileName = "controls.json";

  // The controls file beside the widget file.
  static std::filesystem::path fileURL(const std::filesystem::path& widgetFile);

  // The state in a controls file; nothing when it cannot be read or decoded.
  static std::optional<ControlState> read(const std::filesystem::path& file);
  // The state in a file's bytes; nothing when they do not decode.
  static std::optional<ControlState> decode(std::string_view bytes);

  // The file's bytes.
  std::string encoded() const;
  // Writes the file atomically, private to the user (its folder 0700 when
  // created here, the file 0600): the token is a secret.
  std::expected<void, std::error_code> write(const std::filesystem::path& file) const;

  friend bool operator==(const ControlState&, const ControlState&) = default;
};
OMBRELITH_RECORD(ControlState, token, stayAwake);
OMBRELITH_JSON_CODING(ControlState);

namespace ControlLink {

// Switch Stay Awake on (true) or off (false).
struct StayAwake {
  bool on = false;
  friend bool operator==(const StayAwake&, const StayAwake&) = default;
};
// Start the keyboard-cleaning lock.
struct CleanKeyboard {
  friend bool operator==(const CleanKeyboard&, const CleanKeyboard&) = default;
};
// Show today's day timeline.
struct YourDay {
  friend bool operator==(const YourDay&, const YourDay&) = default;
};
using Action = std::variant<StayAwake, CleanKeyboard, YourDay>;

inline constexpr std::string_view scheme = "ombrelith";
inline constexpr std::string_view host = "control";
inline constexpr std::string_view cleanKeyboardKind = "app.ombrelith.control.clean-keyboard";
inline constexpr std::string_view stayAwakeKind = "app.ombrelith.control.stay-awake";
inline constexpr std::string_view stayAwakeWidgetKind = "app.ombrelith.widget.stay-awake";

// "ombrelith://control/stay-awake?on=1&token=T", ".../clean-keyboard?token=T",
// ".../your-day?token=T", the token percent-encoded where needed.
std::optional<std::string> url(const Action& action, std::string_view token);

// The action a link asks for, or nothing: the scheme and host must match
// exactly (letter case included), the link must carry a query whose first
// "token" item equals the expected token (a caller without a token accepts
// nothing), and the path must name an action. Only "on=1" (the first "on"
// item) switches Stay Awake on.
std::optional<Action> action(std::string_view url, const std::optional<std::string>& token);

}  // namespace ControlLink

// The app's side of the controls file: fixes the token at start (the file's,
// or a new one from the kernel's random source) and publishes the Stay Awake
// state. When the kernel gives no random bytes there is no token: the token
// is empty, nothing is published and every link is refused.
class ControlPublisher {
 public:
  // `reload` asks the widget program to refresh the Stay Awake control and
  // widget; it runs after every successful write.
  ControlPublisher(std::filesystem::path file, std::function<void()> reload);

  const std::string& token() const { return token_; }
  const std::filesystem::path& file() const { return file_; }

  // Writes the state unless the file already holds exactly it. True when
  // the file holds it afterwards; false without a token.
  bool publish(bool stayAwake);

 private:
  std::filesystem::path file_;
  std::function<void()> reload_;
  std::string token_;
  std::optional<ControlState> lastWritten_;
  bool writeFailureLogged_ = false;  // a folder that cannot be written fails alike every time
};

}  // namespace ombrelith::readouts
