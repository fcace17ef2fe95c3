#include "Core/Foundation/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "Core/Foundation/SharedFolder.h"

namespace ombrelith::core {

namespace {
constexpr std::string_view appFolder = "Ombrelith";

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdg(const EnvironmentLookup& env, std::string_view variable, std::string_view fallback) {
  if (auto value = env(variable); value && !value->empty() && value->front() == '/')
    return std::filesystem::path(*value) / appFolder;
  return homeDirectory(env) / fallback / appFolder;
}
}  // namespace

const EnvironmentLookup& processEnvironment() {
  static const EnvironmentLookup lookup = [](std::string_view name) -> std::optional<std::string> {
    if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
    return std::nullopt;
  };
  return lookup;
}

std::filesystem::path homeDirectory(const EnvironmentLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::filesystem::path dataDirectory(const EnvironmentLookup& env) { return xdg(env, "XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configDirectory(const EnvironmentLookup& env) { return xdg(env, "XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheDirectory(const EnvironmentLookup& env) { return xdg(env, "XDG_CACHE_HOME", ".cache"); }
// The files shared with the widget program sit directly in Group/ (an older
// layout's Group/Library/Application Support/ is moved up at start:
// SharedFolder.h).
std::filesystem::path groupContainer(const EnvironmentLookup& env) { return dataDirectory(env) / "Group"; }

std::optional<std::filesystem::path> userDirectory(std::string_view text, std::string_view key,
                                                   const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    if (!rest.starts_with("=\"")) continue;
    rest.remove_prefix(2);
    const auto close = rest.find('"');
    if (close == std::string_view::npos) continue;
    std::string_view value = rest.substr(0, close);
    // Only the two forms the file may hold; no other variable is expanded.
    std::filesystem::path folder;
    if (value.starts_with("$HOME/") || value == "$HOME") {
      value.remove_prefix(5);
      while (value.starts_with('/')) value.remove_prefix(1);
      folder = home / std::string(value);
    } else if (value.starts_with('/')) {
      folder = std::string(value);
    } else {
      continue;
    }
    if (value.find('$') != std::string_view::npos || value.find('\\') != std::string_view::npos) continue;
    // The last line for the key counts, as the shell reading the file would have it.
    found = folder.lexically_normal();
  }
  if (found && (*found == home.lexically_normal() || *found == (home / "").lexically_normal())) return std::nullopt;
  return found;
}

std::filesystem::path downloadsDirectory(const EnvironmentLookup& env) {
  const auto home = homeDirectory(env);
  std::filesystem::path config = home / ".config";
  if (auto value = env("XDG_CONFIG_HOME"); value && !value->empty() && value->front() == '/') config = *value;
  std::ifstream file(config / "user-dirs.dirs");
  if (file) {
    std::string text(1 << 16, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (auto folder = userDirectory(text, "XDG_DOWNLOAD_DIR", home)) return *folder;
  }
  return home / "Downloads";
}

std::optional<std::filesystem::path> executableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

// ---- The older layout of the shared folder (SharedFolder.h) ----

namespace sharedfs = std::filesystem;

namespace {

// A descriptor that closes itself.
struct SharedFd {
  int fd = -1;
  explicit SharedFd(int opened) : fd(opened) {}
  SharedFd(SharedFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  SharedFd(const SharedFd&) = delete;
  SharedFd& operator=(const SharedFd&) = delete;
  ~SharedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// A folder inside `parent` opened without following a link: a link in its
// place (or anything but a folder) does not open.
int sharedOpenFolderAt(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::vector<std::string> moveOlderSharedFolder(const sharedfs::path& group) {
  std::vector<std::string> left;
  const sharedfs::path library = group / "Library";
  const sharedfs::path inner = library / "Application Support";
  // Every step below goes through descriptors of folders opened without
  // following links, so a Library or Application Support that is a link
  // (to a folder of the user's, say) is never entered, emptied or removed.
  SharedFd groupFolder(::open(group.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (groupFolder.fd < 0) return left;
  // The folder `name` inside `parent`, opened only if it is a real folder;
  // none when it is missing, not a folder, a link (said in `left`) or cannot
  // be opened (said in `left`, which then holds that alone).
  const auto enter = [&left](const SharedFd& parent, const char* name, const sharedfs::path& path) {
    std::optional<SharedFd> entered;
    struct stat facts {};
    if (::fstatat(parent.fd, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return entered;
    if (!S_ISDIR(facts.st_mode)) {
      if (S_ISLNK(facts.st_mode)) left.push_back(path.string() + ": is a link, left as it is");
      return entered;
    }
    entered.emplace(sharedOpenFolderAt(parent.fd, name));
    if (entered->fd < 0) {
      left = {path.string() + ": can't be opened (" + std::strerror(errno) + ")"};
      entered.reset();
    }
    return entered;
  };
  const auto libraryFolder = enter(groupFolder, "Library", library);
  if (!libraryFolder) return left;
  const auto innerFolder = enter(*libraryFolder, "Application Support", inner);
  if (!innerFolder) return left;
  // Listed first, so the moves do not change the listing under way.
  std::vector<std::string> names;
  {
    DIR* listing = ::fdopendir(::dup(innerFolder->fd));
    if (!listing) return {inner.string() + ": can't be listed (" + std::strerror(errno) + ")"};
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
  }
  for (const auto& name : names) {
    // A rename within the folder's file system: nothing is copied, a file
    // keeps its mode and owner, a link moves as the link itself, and
    // RENAME_NOREPLACE refuses, rather than overwrites, a name that exists
    // at the destination.
    if (::renameat2(innerFolder->fd, name.c_str(), groupFolder.fd, name.c_str(), RENAME_NOREPLACE) == 0) continue;
    const auto entry = (inner / name).string();
    if (errno == EEXIST)
      left.push_back(entry + ": kept, " + (group / name).string() + " already exists");
    else
      left.push_back(entry + ": can't be moved (" + std::strerror(errno) + ")");
  }
  // Only empty folders go (removing one that is not empty fails); anything
  // left behind keeps its folder.
  if (::unlinkat(libraryFolder->fd, "Application Support", AT_REMOVEDIR) == 0)
    ::unlinkat(groupFolder.fd, "Library", AT_REMOVEDIR);
  return left;
}

}  // namespace ombrelith::core
