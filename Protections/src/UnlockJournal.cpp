#include "Protections/UnlockJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/UniqueFd.h"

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

// The folders the package manager installs programs into. /usr/local is
// the administrator's own, outside it, and a user namespace can mount
// anything there.
constexpr std::string_view packageFolders[] = {"/usr/bin/", "/usr/sbin/", "/usr/libexec/", "/usr/lib/",
                                               "/usr/lib64/", "/bin/", "/sbin/", "/lib/", "/lib64/"};

// A program replaced on disk while it ran (an upgrade) shows its old path so
// marked.
std::string_view withoutDeletedMark(std::string_view exe) {
  if (exe.ends_with(" (deleted)")) exe.remove_suffix(std::string_view(" (deleted)").size());
  return exe;
}

const TrustedProgram* trustedProgram(std::string_view exe) {
  const auto file = exe.substr(exe.rfind('/') + 1);
  for (const auto& program : trustedPrograms)
    if (program.file == file) return &program;
  return nullptr;
}

// Nobody but root may have written it: root's, and not writable by its
// group or others.
bool rootsAlone(const struct stat& status) { return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

bool listedByPackage(std::string_view path, const std::filesystem::path& packageLists) {
  std::error_code error;
  if (!std::filesystem::is_directory(packageLists, error)) return true;  // no dpkg: the folders' checks alone
  std::vector<std::string> lines{"\n" + std::string(path) + "\n"};
  // A merged /usr runs /bin/x as /usr/bin/x; older packages list /bin/x.
  if (path.starts_with("/usr/")) lines.push_back("\n" + std::string(path.substr(4)) + "\n");
  for (std::filesystem::directory_iterator it(packageLists, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".list") continue;
    auto text = core::readFile(it->path(), 16u << 20);
    if (!text) continue;
    text->insert(0, 1, '\n');
    for (const auto& line : lines)
      if (text->find(line) != std::string::npos) return true;
  }
  return false;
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

bool UnlockJournal::systemProgram(std::string_view path, const std::filesystem::path& packageLists) {
  path = withoutDeletedMark(path);
  if (std::ranges::none_of(packageFolders, [&](std::string_view folder) { return path.starts_with(folder); }))
    return false;
  // Walk it part by part from /, never following a link, so that what is
  // checked is what the path names.
  core::UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!at || ::fstat(at.get(), &status) != 0 || !rootsAlone(status)) return false;
  std::size_t from = 1;
  while (true) {
    const auto slash = path.find('/', from);
    const std::string part(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
    if (part.empty() || part == "." || part == "..") return false;
    core::UniqueFd next(::openat(at.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next || ::fstat(next.get(), &status) != 0 || !rootsAlone(status)) return false;
    if (slash == std::string_view::npos) {
      if (!S_ISREG(status.st_mode)) return false;
      break;
    }
    if (!S_ISDIR(status.st_mode)) return false;
    at = std::move(next);
    from = slash + 1;
  }
  return listedByPackage(path, packageLists);
}

UnlockJournal::Reader UnlockJournal::runningUser() {
  return {std::to_string(::getuid()), [](std::string_view path) { return systemProgram(path); }};
}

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

bool UnlockJournal::fromTrustedSender(const Entry& entry, const Reader& reader) {
  const bool root = entry.uid == "0";
  if (!root && (entry.uid.empty() || entry.uid != reader.uid)) return false;
  if (root && std::ranges::find(displayManagerUnits, entry.unit) != std::end(displayManagerUnits)) return true;
  const auto exe = withoutDeletedMark(entry.exe);
  const auto* program = trustedProgram(exe);
  if (!program || (program->root && !root)) return false;
  // The kernel keeps a process's name to 15 bytes: the program's file name
  // cut there, unless the program renamed itself.
  if (entry.comm.empty() || entry.comm != program->file.substr(0, 15)) return false;
  return reader.systemProgram && reader.systemProgram(exe);
}

core::UnlockLogReading UnlockJournal::reading(const std::vector<Entry>& allEntries, const Reader& reader) {
  // A program is looked at on disk once per reading, however many entries
  // name it.
  std::map<std::string, bool, std::less<>> checked;
  Reader once{reader.uid, [&](std::string_view path) {
                auto found = checked.find(path);
                if (found == checked.end())
                  found = checked.emplace(std::string(path), reader.systemProgram && reader.systemProgram(path)).first;
                return found->second;
              }};
  std::vector<Entry> entries;
  for (const auto& entry : allEntries)
    if (fromTrustedSender(entry, once)) entries.push_back(entry);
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
