#include "Protections/UnlockJournal.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <set>

namespace ombrelith::protections {

namespace {

// The PAM services of the display managers and screen lockers, whose
// password checks are the computer's unlocks.
const std::set<std::string, std::less<>>& lockServices() {
  static const std::set<std::string, std::less<>> services{
      "gdm-password",  "gdm-fingerprint", "gdm-smartcard",     "lightdm",          "sddm",
      "kde",           "xscreensaver",    "i3lock",            "swaylock",         "xfce4-screensaver",
      "mate-screensaver", "cinnamon-screensaver", "gnome-screensaver", "light-locker", "xsecurelock"};
  return services;
}

bool isLockService(std::string_view service) { return lockServices().contains(service); }

// The programs that check an unlock's password, by their file name, and
// whether they run as root. The display managers' workers do; sudo's real
// uid is the user who ran it, and the lockers are the user's own programs.
struct TrustedProgram {
  std::string_view file;
  bool root;
};
constexpr TrustedProgram trustedPrograms[] = {
    {"gdm-session-worker", true},
    {"lightdm", true},
    {"sddm-helper", true},
    {"sudo", false},
    {"xscreensaver", false},
    {"xscreensaver-auth", false},
    {"i3lock", false},
    {"swaylock", false},
    {"xfce4-screensaver-dialog", false},
    {"mate-screensaver", false},
    {"mate-screensaver-dialog", false},
    {"cinnamon-screensaver-pam-helper", false},
    {"gnome-screensaver", false},
    {"gnome-screensaver-dialog", false},
    {"kscreenlocker_greet", false},
    {"authproto_pam", false},  // xsecurelock's
};

// The display managers' own services: only root places a process there.
constexpr std::string_view displayManagerUnits[] = {"gdm.service", "gdm3.service", "lightdm.service", "sddm.service"};

// The system's program folders, which only root can write to.
constexpr std::string_view systemFolders[] = {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/"};

const TrustedProgram* trustedProgram(std::string_view exe) {
  // A program replaced on disk while it ran (an upgrade) shows its old path
  // so marked.
  if (exe.ends_with(" (deleted)")) exe.remove_suffix(std::string_view(" (deleted)").size());
  if (exe.find("/../") != std::string_view::npos || exe.find("/./") != std::string_view::npos) return nullptr;
  if (std::ranges::none_of(systemFolders, [&](std::string_view folder) { return exe.starts_with(folder); }))
    return nullptr;
  const auto file = exe.substr(exe.rfind('/') + 1);
  for (const auto& program : trustedPrograms)
    if (program.file == file) return &program;
  return nullptr;
}

// GDM's session worker names itself "gdm-session-worker [pam/gdm-password]",
// which the journal cuts to the identifier "gdm-password]".
std::string_view serviceOfIdentifier(std::string_view identifier) {
  if (identifier.ends_with(']')) identifier.remove_suffix(1);
  return identifier;
}

std::string nextLine(std::string_view text, std::size_t& at) {
  const auto end = text.find('\n', at);
  std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  at = end == std::string_view::npos ? text.size() : end + 1;
  return line;
}

}  // namespace

std::vector<UnlockJournal::Entry> UnlockJournal::entries(std::string_view exportText, std::size_t limit) {
  std::vector<Entry> out;
  std::size_t at = 0;
  while (at < exportText.size() && out.size() < limit) {
    const std::string line = nextLine(exportText, at);
    if (line.empty()) continue;
    const auto value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_object()) continue;
    const auto time = value.find("__REALTIME_TIMESTAMP");
    const auto message = value.find("MESSAGE");
    if (time == value.end() || !time->is_string() || message == value.end() || !message->is_string()) continue;
    const auto& digits = time->get_ref<const std::string&>();
    std::uint64_t micros = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), micros);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) continue;
    Entry entry;
    entry.at = core::dateFromReference(static_cast<double>(micros) / 1e6 - core::ReferenceClock::unixOffset);
    entry.message = message->get<std::string>().substr(0, messageBytes);
    const auto text = [&value](const char* key) {
      const auto found = value.find(key);
      return found != value.end() && found->is_string() ? found->get<std::string>().substr(0, 256) : std::string();
    };
    entry.identifier = text("SYSLOG_IDENTIFIER");
    entry.pid = text("_PID");
    entry.uid = text("_UID");
    entry.exe = text("_EXE");
    entry.comm = text("_COMM");
    entry.unit = text("_SYSTEMD_UNIT");
    out.push_back(std::move(entry));
  }
  std::ranges::stable_sort(out, {}, &Entry::at);
  return out;
}

std::string UnlockJournal::pamService(std::string_view message) {
  if (!message.starts_with("pam_")) return {};
  const auto open = message.find('(');
  const auto colon = open == std::string_view::npos ? open : message.find(':', open);
  const auto close = colon == std::string_view::npos ? colon : message.find(')', colon);
  if (close == std::string_view::npos || colon == open + 1) return {};
  return std::string(message.substr(open + 1, colon - open - 1));
}

bool UnlockJournal::fromTrustedSender(const Entry& entry) {
  const bool root = entry.uid == "0";
  if (root && std::ranges::find(displayManagerUnits, entry.unit) != std::end(displayManagerUnits)) return true;
  const auto* program = trustedProgram(entry.exe);
  if (!program || (program->root && !root)) return false;
  // The kernel keeps a process's name to 15 bytes: the program's file name
  // cut there, unless the program renamed itself.
  return !entry.comm.empty() && entry.comm == program->file.substr(0, 15);
}

core::UnlockLogReading UnlockJournal::reading(const std::vector<Entry>& allEntries) {
  std::vector<Entry> entries;
  for (const auto& entry : allEntries)
    if (fromTrustedSender(entry)) entries.push_back(entry);
  // A process that opens a session is logging someone in, not unlocking.
  std::set<std::string> loggingIn;
  for (const auto& entry : entries)
    if (!entry.pid.empty() && entry.message.find(":session): session opened") != std::string::npos &&
        isLockService(pamService(entry.message)))
      loggingIn.insert(entry.pid);

  core::UnlockLogReading reading;
  for (const auto& entry : entries) {
    const auto service = pamService(entry.message);
    if (entry.message.starts_with("pam_unix(") && entry.message.find(":auth): authentication failure") != std::string::npos &&
        (isLockService(service) || service == "sudo")) {
      reading.failures.push_back({entry.at, core::FailedUnlock::Kind::password});
      continue;
    }
    if (entry.message.starts_with("gkr-pam: unlocked login keyring") &&
        isLockService(serviceOfIdentifier(entry.identifier)) && !loggingIn.contains(entry.pid))
      reading.unlocks.push_back({entry.at, core::UnlockMethod::password});
  }
  std::ranges::reverse(reading.unlocks);
  std::ranges::reverse(reading.failures);
  // How far back the log reaches is told by every entry read, trusted or not.
  if (!allEntries.empty()) reading.coveredFrom = allEntries.front().at;
  return reading;
}

}  // namespace ombrelith::protections
