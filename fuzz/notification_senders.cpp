// A Notify call as another app sends it over the session bus: its app name,
// the id it replaces and hints of any types, read into the sender the
// notification monitor records. The input's fields are separated by NUL
// bytes: the first byte picks the replaced id, then the app name, then pairs
// of a hint's key and its value, whose first byte picks the value's type.

#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/NotificationMonitor.h"

namespace {

// A bus that is past its start, which messages need, and never connected to
// anything: its peer is one end of a socket pair nobody reads.
sd_bus* unconnectedBus() {
  static sd_bus* bus = [] {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) < 0) std::abort();
    sd_bus* made = nullptr;
    if (sd_bus_new(&made) < 0 || sd_bus_set_fd(made, fds[0], fds[0]) < 0 || sd_bus_start(made) < 0) std::abort();
    return made;
  }();
  return bus;
}

std::vector<std::string> fields(std::string_view input) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto end = input.find('\0', start);
    out.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Appends one hint value of the type the text's first byte picks; false
// where the bus refuses the value (a text that is not UTF-8, say).
bool appendValue(sd_bus_message* m, const std::string& text, bool& isText) {
  isText = false;
  if (text.empty()) return sd_bus_message_append(m, "v", "s", "") >= 0;
  const std::string rest = text.substr(1);
  switch (text[0] % 6) {
    case 0:
      isText = true;
      return sd_bus_message_append(m, "v", "s", rest.c_str()) >= 0;
    case 1:
      return sd_bus_message_append(m, "v", "u", static_cast<std::uint32_t>(rest.size())) >= 0;
    case 2:
      return sd_bus_message_append(m, "v", "b", !rest.empty()) >= 0;
    case 3:
      return sd_bus_message_append(m, "v", "ay", rest.size(), rest.data()) >= 0;
    case 4:
      return sd_bus_message_append(m, "v", "as", 2, rest.c_str(), rest.c_str()) >= 0;
    default:
      return sd_bus_message_append(m, "v", "a{sv}", 1, rest.c_str(), "s", rest.c_str()) >= 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t replaces = data[0] % 4 == 0 ? 0 : data[0];
  const auto parts = fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string& appName = parts[0];

  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(unconnectedBus(), &m, "org.freedesktop.Notifications",
                                     "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify") < 0)
    std::abort();
  // The expected sender, by the rule: the last text "desktop-entry" hint
  // that is not empty, else the app's name.
  std::optional<std::string> entry;
  bool built = sd_bus_message_append(m, "susss", appName.c_str(), replaces, "", "summary", "body") >= 0 &&
               sd_bus_message_append(m, "as", 0) >= 0 && sd_bus_message_open_container(m, 'a', "{sv}") >= 0;
  for (std::size_t i = 1; built && i + 1 < parts.size(); i += 2) {
    bool isText = false;
    built = sd_bus_message_open_container(m, 'e', "sv") >= 0 && sd_bus_message_append(m, "s", parts[i].c_str()) >= 0 &&
            appendValue(m, parts[i + 1], isText) && sd_bus_message_close_container(m) >= 0;
    if (built && isText && parts[i] == "desktop-entry" && parts[i + 1].size() > 1) entry = parts[i + 1].substr(1);
  }
  built = built && sd_bus_message_close_container(m) >= 0 && sd_bus_message_append(m, "i", -1) >= 0 &&
          sd_bus_message_seal(m, 1, 0) >= 0 && sd_bus_message_rewind(m, 1) >= 0;
  if (built) {
    const auto sender = ombrelith::platform::NotificationMonitor::senderOf(m);
    std::optional<std::string> expected;
    if (replaces == 0) {
      if (entry)
        expected = entry;
      else if (!appName.empty())
        expected = "other:" + appName;
    }
    if (sender != expected) std::abort();
  }
  sd_bus_message_unref(m);
  return 0;
}
