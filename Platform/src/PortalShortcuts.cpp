// Global shortcuts through the desktop portal, where a Wayland session's
// portal offers them (KDE's does; GNOME's in Debian 12 does not): the app
// opens a session, binds its shortcuts with a description and the keys it
// prefers, and the desktop, which may ask the user first and picks the keys
// in the end, tells it each press. The keyboard as a whole is never had
// this way, so the keyboard lock stays unavailable.
//
// Every step of the portal answers later, with a Response signal on a
// request object: the replies are followed as they come, from the bus's
// descriptor, like the key presses.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Platform/Bus.h"
#include "Platform/GlobalKeyboard.h"

namespace ombrelith::platform {
namespace {

constexpr const char* shortcutsPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* shortcutsPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

BusValue shortcutsDictionary(std::vector<std::pair<std::string, BusValue>> entries) {
  BusArray array{"{sv}", {}};
  for (auto& [key, value] : entries)
    array.items.push_back(BusStruct{{BusValue(key), BusValue(BusVariant(std::move(value)))}});
  return array;
}

// The keys as freedesktop's shortcut notation names them
// ("CTRL+ALT+m"); nothing for a key this table cannot name, which the
// desktop then picks alone.
std::optional<std::string> shortcutsTrigger(std::int64_t keyCode, core::KeyShortcut::Modifiers modifiers) {
  const auto symbol = keySymbolOfVirtualKey(keyCode);
  if (!symbol) return std::nullopt;
  std::string key;
  if (*symbol == 0x20)
    key = "space";
  else if (*symbol > 0x20 && *symbol < 0x7f)
    key = std::string(1, static_cast<char>(*symbol));
  else if (*symbol >= 0xffbe && *symbol <= 0xffe0)  // F1 to F35
    key = "F" + std::to_string(*symbol - 0xffbe + 1);
  else if (*symbol == 0xff0d)
    key = "Return";
  else
    return std::nullopt;
  using M = core::KeyShortcut::Modifiers;
  std::string trigger;
  if (modifiers.contains(M::control)) trigger += "CTRL+";
  if (modifiers.contains(M::option)) trigger += "ALT+";
  if (modifiers.contains(M::shift)) trigger += "SHIFT+";
  if (modifiers.contains(M::command)) trigger += "LOGO+";
  return trigger + key;
}

class PortalKeyboard final : public GlobalKeyboard {
 public:
  explicit PortalKeyboard(Bus bus) : bus_(std::move(bus)) {}

  // Follows the portal's answers and presses, then opens the session.
  bool start(std::string& why) {
    // From the portal only: anyone else on the bus could send signals of
    // these names.
    auto responses = bus_.subscribe({shortcutsPortalService, "", "org.freedesktop.portal.Request", "Response", ""},
                                    [this](const BusSignal& signal) { answered(signal); });
    auto presses = bus_.subscribe({shortcutsPortalService, shortcutsPortalPath, shortcutsInterface, "Activated", ""},
                                  [this](const BusSignal& signal) { pressed(signal); });
    if (!responses || !presses) {
      why = "the desktop portal's signals cannot be followed";
      return false;
    }
    responses_ = std::move(*responses);
    presses_ = std::move(*presses);
    return openSession(why);
  }

  bool isAvailable() const override { return reason_.empty(); }
  const std::string& unavailableReason() const override { return reason_; }

  void describeKey(std::uint32_t id, std::string description) override { descriptions_[id] = std::move(description); }

  Grab grabKey(std::uint32_t id, std::int64_t keyCode, core::KeyShortcut::Modifiers modifiers) override {
    if (!isAvailable()) return Grab::unavailable;
    wanted_[id] = {keyCode, modifiers};
    changed_ = true;
    // The desktop decides which keys it gives, maybe after asking the user:
    // no key is another app's here.
    return Grab::done;
  }
  void releaseKey(std::uint32_t id) override {
    if (wanted_.erase(id) != 0) changed_ = true;
  }

  Grab grabKeyboard() override { return Grab::unavailable; }
  void releaseKeyboard() override {}
  bool holdsKeyboard() const override { return false; }

  int descriptor() const override { return isAvailable() ? bus_.descriptor() : -1; }

  std::vector<KeyboardEvent> takeEvents() override {
    if (!isAvailable()) return {};
    if (auto done = bus_.dispatch(); !done) lose("the session bus connection was lost");
    // The shortcuts of one change go in one binding, once the session is
    // open.
    if (changed_ && !session_.empty() && pendingBind_.empty()) bind();
    return std::exchange(events_, {});
  }

 private:
  struct Wanted {
    std::int64_t keyCode;
    core::KeyShortcut::Modifiers modifiers;
  };

  std::string token() { return "ombrelith" + std::to_string(++tokens_); }

  bool openSession(std::string& why) {
    auto reply = bus_.call(
        {shortcutsPortalService,
         shortcutsPortalPath,
         shortcutsInterface,
         "CreateSession",
         {shortcutsDictionary({{"handle_token", BusValue(token())}, {"session_handle_token", BusValue(token())}})},
         std::chrono::seconds(5),
         "o"});
    if (!reply) {
      why = "the desktop portal opened no shortcut session: " + reply.error().describe();
      return false;
    }
    pendingSession_ = *reply->front().text();
    return true;
  }

  // Each binding replaces the last: a new session, since the portal binds a
  // session's shortcuts once.
  void bind() {
    changed_ = false;
    if (bound_) {
      (void)bus_.call({shortcutsPortalService, session_, "org.freedesktop.portal.Session", "Close", {}});
      session_.clear();
      pendingBind_.clear();
      bound_ = false;
      std::string why;
      if (!openSession(why)) lose(why);
      changed_ = true;
      return;
    }
    BusArray shortcuts{"(sa{sv})", {}};
    for (const auto& [id, wanted] : wanted_) {
      std::vector<std::pair<std::string, BusValue>> details;
      const auto described = descriptions_.find(id);
      details.emplace_back(
          "description",
          BusValue(described != descriptions_.end() ? described->second : "Ombrelith " + std::to_string(id)));
      if (auto trigger = shortcutsTrigger(wanted.keyCode, wanted.modifiers))
        details.emplace_back("preferred_trigger", BusValue(*trigger));
      shortcuts.items.push_back(BusStruct{{BusValue(std::to_string(id)), shortcutsDictionary(std::move(details))}});
    }
    auto reply = bus_.call(
        {shortcutsPortalService,
         shortcutsPortalPath,
         shortcutsInterface,
         "BindShortcuts",
         {BusObjectPath{session_}, shortcuts, BusValue(""), shortcutsDictionary({{"handle_token", BusValue(token())}})},
         std::chrono::seconds(5),
         "o"});
    if (!reply) {
      core::logger("app", "hotkeys")->warn("The desktop portal bound no shortcuts: {}", reply.error().describe());
      return;
    }
    pendingBind_ = *reply->front().text();
    bound_ = true;
  }

  void answered(const BusSignal& signal) {
    if (signal.arguments.size() < 2) return;
    const auto response = signal.arguments[0].integer();
    const auto results = busDictionary(signal.arguments[1]);
    const auto log = core::logger("app", "hotkeys");
    if (signal.path == pendingSession_) {
      pendingSession_.clear();
      const auto handle = results.find("session_handle");
      if (response != 0 || handle == results.end() || handle->second.text() == nullptr) {
        lose("the desktop portal refused a shortcut session");
        return;
      }
      session_ = *handle->second.text();
    } else if (signal.path == pendingBind_) {
      pendingBind_.clear();
      if (response == 0)
        log->info("Global shortcuts bound through the desktop portal");
      else
        log->info("The desktop kept the shortcuts to itself (the portal answered {})", response.value_or(-1));
    }
  }

  void pressed(const BusSignal& signal) {
    if (signal.arguments.size() < 2 || signal.arguments[0].text() == nullptr ||
        *signal.arguments[0].text() != session_ || signal.arguments[1].text() == nullptr)
      return;
    const std::string& name = *signal.arguments[1].text();
    std::uint32_t id = 0;
    for (const char c : name) {
      if (c < '0' || c > '9' || id > 100'000'000) return;
      id = id * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (name.empty() || !wanted_.contains(id)) return;
    events_.push_back({KeyboardEvent::Kind::hotKey, id, {}});
  }

  void lose(std::string why) {
    if (!isAvailable()) return;
    reason_ = std::move(why);
  }

  Bus bus_;
  BusSubscription responses_, presses_;
  std::string reason_;
  std::string pendingSession_, session_, pendingBind_;
  bool bound_ = false, changed_ = false;
  int tokens_ = 0;
  std::map<std::uint32_t, Wanted> wanted_;
  std::map<std::uint32_t, std::string> descriptions_;
  std::vector<KeyboardEvent> events_;
};

}  // namespace

std::unique_ptr<GlobalKeyboard> GlobalKeyboard::openPortal(const std::string& busAddress, std::string& why) {
  auto bus = busAddress.empty() ? Bus::session() : Bus::at(busAddress);
  if (!bus) {
    why = "no session bus";
    return nullptr;
  }
  // Portals of version 1.16 and later answer "version" for every interface
  // a backend of the desktop serves, and nothing for the others.
  auto version = bus->property(shortcutsPortalService, shortcutsPortalPath, shortcutsInterface, "version",
                               std::chrono::seconds(2));
  if (!version || !version->integer()) {
    why = "the desktop portal offers no global shortcuts";
    return nullptr;
  }
  auto keyboard = std::make_unique<PortalKeyboard>(std::move(*bus));
  if (!keyboard->start(why)) return nullptr;
  return keyboard;
}

}  // namespace ombrelith::platform
