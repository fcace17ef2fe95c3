#include "Storage/StorageTrasher.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Core/Foundation/UniqueFd.h"
#include "Platform/MountTable.h"
#include "Texts.h"

namespace ombrelith::storage {

namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  for (std::string_view rest = path; !rest.empty();) {
    const auto slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) out.push_back(piece);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return out;
}

std::optional<std::string> realPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// A path without "." and empty components, ".." resolved by text only: for
// comparing with the home folder as it was given.
std::string lexical(std::string_view path) {
  std::vector<std::string_view> kept;
  for (auto piece : components(path)) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(piece);
  }
  std::string out;
  for (auto piece : kept) out.append("/").append(piece);
  return out.empty() ? "/" : out;
}

bool startsWithAll(const std::vector<std::string_view>& path, const std::vector<std::string_view>& prefix) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (path[i] != prefix[i]) return false;
  return true;
}

// Opens a folder that must be reached without any symbolic link, so the
// folder judged by its resolved path is the one acted on, even when a
// component is swapped for a link after the check.
int openResolvedFolder(const std::string& path) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

std::string errorText(int error) { return std::strerror(error); }

// A path inside a folder or the folder itself, by components.
bool isWithin(const std::vector<std::string_view>& path, const std::string& folder) {
  const auto f = components(folder);
  return !f.empty() && startsWithAll(path, f);
}

// A folder as given (by text) and as the file system resolves it: a place
// reached through a link is judged under both names.
std::vector<std::string> bothNames(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  if (folder.empty()) return out;
  out.push_back(lexical(folder.string()));
  if (auto real = realPath(folder.string()); real && *real != out.front()) out.push_back(*real);
  return out;
}

// A system tree: "/usr" is the folder and everything in it; "/lib*" every
// top folder whose name begins "lib".
bool isInTree(const std::vector<std::string_view>& path, std::string_view tree) {
  const auto t = components(tree);
  if (t.empty() || t.size() > path.size()) return false;
  for (std::size_t i = 0; i + 1 < t.size(); ++i)
    if (path[i] != t[i]) return false;
  const std::string_view last = t.back();
  if (last.ends_with('*')) return path[t.size() - 1].starts_with(last.substr(0, last.size() - 1));
  return path[t.size() - 1] == last;
}

// Fsyncs a folder reached through a path-only descriptor. File systems that
// cannot sync a folder say EINVAL; there is nothing more to do on those.
int syncFolderAt(int folder) {
  const core::UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

// A folder of the trash that must be ours: a real folder, not a link.
bool isOwnFolder(int at, const char* name) {
  struct stat s {};
  return ::fstatat(at, name, &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::getuid();
}

std::string deletionDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

}  // namespace

std::string StorageTrashError::describe() const {
  switch (kind) {
    case Kind::protectedLocation:
      switch (protection) {
        case Protection::location:
          break;
        case Protection::system:
          return text("“%@” is part of the system.", detail);
        case Protection::mountPoint:
          return text("“%@” is where a drive is mounted.", detail);
        case Protection::anotherUser:
          return text("“%@” belongs to another user.", detail);
        case Protection::appData:
          return text("“%@” holds Ombrelith’s own data.", detail);
        case Protection::runningAsRoot:
          return text("Ombrelith is running as root, so it moves nothing to the Trash.");
        case Protection::baseFolder:
          return text("“%@” is where apps keep their data and settings.", detail);
        case Protection::trash:
          return text("“%@” is part of the Trash.", detail);
      }
      return text("“%@” is in a protected location.", detail);
    case Kind::notFound:
      return text("“%@” no longer exists.", detail);
    case Kind::failed:
      return detail;
  }
  return detail;
}

std::string TrashInfo::encodePath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> TrashInfo::decodePath(std::string_view encoded) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = digit(encoded[i + 1]), low = digit(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::string TrashInfo::format() const {
  return "[Trash Info]\nPath=" + encodePath(path) + "\nDeletionDate=" + deletionDate + "\n";
}

std::optional<TrashInfo> TrashInfo::parse(std::string_view text) {
  bool inGroup = false;
  std::optional<std::string> path;
  std::optional<std::string> date;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = line == "[Trash Info]";
      continue;
    }
    if (!inGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "Path" && !path) {
      path = decodePath(value);
      if (!path) return std::nullopt;
    } else if (key == "DeletionDate" && !date) {
      date = std::string(value);
    }
  }
  if (!path || path->empty()) return std::nullopt;
  return TrashInfo{*path, date.value_or("")};
}

const std::vector<std::string>& TrashGuard::linuxSystemTrees() {
  static const std::vector<std::string> trees{"/usr", "/etc",  "/boot", "/bin", "/sbin", "/lib*",
                                              "/var", "/proc", "/sys",  "/dev", "/run",  "/snap"};
  return trees;
}

TrashGuard TrashGuard::current(const std::string& home) {
  TrashGuard guard;
  guard.user = ::geteuid();
  guard.appData = core::dataDirectory();
  auto env = core::processEnvironment()("XDG_CACHE_HOME");
  guard.cacheHome = env && !env->empty() && env->front() == '/' ? std::filesystem::path(*env)
                                                                : std::filesystem::path(home) / ".cache";
  guard.systemTrees = linuxSystemTrees();
  guard.appFolders = {core::configDirectory(), core::cacheDirectory()};
  const auto base = [&](const char* name, const char* within) {
    auto set = core::processEnvironment()(name);
    return set && !set->empty() && set->front() == '/' ? std::filesystem::path(*set)
                                                       : std::filesystem::path(home) / within;
  };
  guard.baseFolders = {base("XDG_DATA_HOME", ".local/share"),  base("XDG_CONFIG_HOME", ".config"),
                       base("XDG_CACHE_HOME", ".cache"),       base("XDG_STATE_HOME", ".local/state"),
                       std::filesystem::path(home) / ".local", std::filesystem::path(home) / ".local/bin"};
  return guard;
}

StorageTrasher::StorageTrasher(std::string home, std::optional<std::filesystem::path> dataHome,
                               std::filesystem::path mountInfo, std::optional<TrashGuard> guard)
    : home_(std::move(home)), mountInfo_(std::move(mountInfo)) {
  if (dataHome) {
    dataHome_ = *dataHome;
  } else {
    auto env = core::processEnvironment()("XDG_DATA_HOME");
    dataHome_ = env && !env->empty() && env->front() == '/' ? std::filesystem::path(*env)
                                                            : std::filesystem::path(home_) / ".local/share";
  }
  guard_ = guard ? std::move(*guard) : TrashGuard::current(home_);
}

std::expected<std::string, StorageTrashError> StorageTrasher::check(const std::string& given) const {
  using Protection = StorageTrashError::Protection;
  auto refuse = [&](Protection why = Protection::location) {
    return std::unexpected(StorageTrashError::protectedLocation(given, why));
  };
  if (guard_.user == 0) {
    // Every refusal says why; the log says it once.
    if (!rootNoted_->exchange(true))
      core::logger("storage", "trash")->warn("Running as root: nothing is moved to the Trash");
    return refuse(Protection::runningAsRoot);
  }
  std::string path = given;
  // A leading "~" is the home folder: expanded here, so that the entry checked
  // and the entry moved are the same rather than a folder named "~" in the
  // current folder.
  if (path == "~" || path.starts_with("~/")) path = home_ + path.substr(1);
  if (path.empty() || path.front() != '/') return refuse();

  std::vector<std::string_view> pieces;
  for (auto piece : components(path))
    if (piece != ".") pieces.push_back(piece);
  if (pieces.empty()) return refuse();

  // The home folder, the cache folder and the app's data folder as given and
  // as resolved.
  const auto homes = bothNames(home_);
  const auto caches = bothNames(guard_.cacheHome);
  auto appData = bothNames(guard_.appData);
  for (const auto& folder : guard_.appFolders) std::ranges::move(bothNames(folder), std::back_inserter(appData));
  std::vector<std::string> baseFolders;
  for (const auto& folder : guard_.baseFolders) std::ranges::move(bothNames(folder), std::back_inserter(baseFolders));
  // The Trash itself: moving its "info" folder would lose where every item
  // came from, and what is in it already has nowhere further to go. On other
  // drives the Trash is a ".Trash-<uid>" or a shared ".Trash" at the top.
  const auto homeTrash = bothNames(dataHome_ / "Trash");
  const std::string driveTrash = ".Trash-" + std::to_string(guard_.user);

  // Judged twice: as the text reads (so a protected place is refused as such
  // even when it does not exist), then as the file system resolves it.
  const auto protection = [&](std::string_view candidate) -> std::optional<Protection> {
    if (candidate.size() < 2) return Protection::location;
    if (candidate.starts_with("/System/Volumes/Data/")) candidate.remove_prefix(20);
    const auto d = components(candidate);
    if (d.empty() || d.front() == "System" || d.size() < 2) return Protection::location;
    for (const auto& home : homes) {
      const auto h = components(home);
      if (startsWithAll(d, h) && d.size() <= h.size() + 1) return Protection::location;
    }
    for (const auto& folder : appData)
      if (isWithin(d, folder)) return Protection::appData;
    for (const auto& folder : homeTrash)
      if (isWithin(d, folder)) return Protection::trash;
    if (std::ranges::any_of(d, [&](std::string_view piece) { return piece == driveTrash || piece == ".Trash"; }))
      return Protection::trash;
    for (const auto& folder : baseFolders)
      if (d == components(folder)) return Protection::baseFolder;
    const auto isUsersOwn = [&] {
      for (const auto* folders : {&homes, &caches})
        for (const auto& folder : *folders)
          if (isWithin(d, folder)) return true;
      return false;
    };
    for (const auto& tree : guard_.systemTrees) {
      if (!isInTree(d, tree)) continue;
      // Under /var lie the user's own home and caches on some systems
      // (/var/home on image-based ones).
      if (tree == "/var" && isUsersOwn()) continue;
      return Protection::system;
    }
    return std::nullopt;
  };
  if (auto why = protection(lexical(path))) return refuse(*why);

  // Resolve the parent (links and ".." as the kernel sees them) and keep the
  // last component unfollowed: a final link is the item, not its target.
  std::string resolved;
  if (pieces.back() == "..") {
    std::string whole;
    for (auto piece : pieces) whole.append("/").append(piece);
    auto real = realPath(whole);
    if (!real) return std::unexpected(StorageTrashError::notFound(given));
    resolved = *real;
  } else {
    std::string parent;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) parent.append("/").append(pieces[i]);
    auto real = realPath(parent.empty() ? "/" : parent);
    if (!real) return std::unexpected(StorageTrashError::notFound(given));
    resolved = (*real == "/" ? std::string() : *real) + "/" + std::string(pieces.back());
  }
  if (auto why = protection(resolved)) return refuse(*why);
  struct stat status {};
  if (::lstat(resolved.c_str(), &status) != 0) return std::unexpected(StorageTrashError::notFound(given));

  // The top folder of a mounted file system, whether the mount table lists
  // it or its device differs from its parent's: moving it would take a
  // whole drive (and no Trash of that drive can hold its own top).
  if (auto mounts = platform::readMountInfo(mountInfo_))
    for (const auto& mount : *mounts)
      if (mount.mountPoint == resolved) return refuse(Protection::mountPoint);
  struct stat parentStatus {};
  const std::string parentPath = resolved.substr(0, std::max<std::size_t>(resolved.rfind('/'), 1));
  if (::stat(parentPath.c_str(), &parentStatus) == 0 && parentStatus.st_dev != status.st_dev)
    return refuse(Protection::mountPoint);

  if (status.st_uid != guard_.user) return refuse(Protection::anotherUser);
  return resolved;
}

std::expected<std::optional<std::filesystem::path>, StorageTrashError> StorageTrasher::trash(
    const TrashConfirmation& confirmation) const {
  const std::string& given = confirmation.path;
  auto checked = check(given);
  if (!checked) return std::unexpected(checked.error());
  const std::string& resolved = *checked;
  const auto log = core::logger("storage", "trash");
  auto fail = [&](const std::string& reason) {
    log->error("Couldn't move {} to the Trash: {}", given, reason);
    return std::unexpected(StorageTrashError::failed(reason));
  };

  const auto slash = resolved.rfind('/');
  const std::string parentPath = slash == 0 ? "/" : resolved.substr(0, slash);
  const std::string name = resolved.substr(slash + 1);
  const core::UniqueFd parent(openResolvedFolder(parentPath));
  if (!parent) return fail(errorText(errno));
  struct stat item {};
  if (::fstatat(parent.get(), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::unexpected(StorageTrashError::notFound(given));
    return fail(errorText(errno));
  }

  // The Trash on the item's own file system: the home Trash when the data
  // folder lies there, else one at the top folder of that file system.
  std::filesystem::path trashRoot;
  std::string recordedPath = resolved;
  std::error_code ignored;
  std::filesystem::path dataFolder = dataHome_;
  while (!dataFolder.empty() && !std::filesystem::exists(dataFolder, ignored) && dataFolder != dataFolder.root_path())
    dataFolder = dataFolder.parent_path();
  struct stat data {};
  if (::stat(dataFolder.c_str(), &data) == 0 && data.st_dev == item.st_dev) {
    trashRoot = dataHome_ / "Trash";
    if (auto e = core::createPrivateDirectories(trashRoot / "files")) return fail(e.message());
    if (auto e = core::createPrivateDirectories(trashRoot / "info")) return fail(e.message());
  } else {
    std::string top;
    if (auto mounts = platform::readMountInfo(mountInfo_))
      for (const auto& m : *mounts) {
        const std::string& point = m.mountPoint;
        const bool inside =
            point == "/" || resolved == point ||
            (resolved.starts_with(point) && resolved.size() > point.size() && resolved[point.size()] == '/');
        if (inside && point.size() >= top.size()) top = point;
      }
    struct stat topStatus {};
    if (top.empty() || ::stat(top.c_str(), &topStatus) != 0 || topStatus.st_dev != item.st_dev)
      return fail(text("There is no Trash on the file system that holds this item."));
    if (auto real = realPath(top)) top = *real;
    const core::UniqueFd topFd(openResolvedFolder(top));
    if (!topFd) return fail(errorText(errno));
    const std::string uid = std::to_string(::getuid());
    struct stat shared {};
    // An administrator's shared ".Trash" (sticky, not a link) gets a folder
    // per user; otherwise a ".Trash-<uid>" must already be there. No Trash
    // folder is ever created at the top of another file system.
    if (::fstatat(topFd.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
      const std::string own = ".Trash/" + uid;
      ::mkdirat(topFd.get(), own.c_str(), 0700);
      if (isOwnFolder(topFd.get(), own.c_str())) trashRoot = std::filesystem::path(top) / own;
    }
    if (trashRoot.empty() && isOwnFolder(topFd.get(), (".Trash-" + uid).c_str()))
      trashRoot = std::filesystem::path(top) / (".Trash-" + uid);
    if (trashRoot.empty()) return fail(text("There is no Trash on the file system that holds this item."));
    for (const char* sub : {"files", "info"}) {
      const auto folder = trashRoot / sub;
      ::mkdir(folder.c_str(), 0700);
    }
    // The check refuses mount points; a top folder reaching here all the
    // same has no place in its own Trash.
    const std::string topPrefix = top == "/" ? top : top + "/";
    if (!resolved.starts_with(topPrefix) || resolved.size() == topPrefix.size())
      return fail(text("There is no Trash on the file system that holds this item."));
    recordedPath = resolved.substr(topPrefix.size());
  }

  // The Trash's own folders are resolved too, so a link planted in place of
  // "files" or "info" cannot send the item or its record elsewhere.
  const auto realTrash = realPath(trashRoot.string());
  if (!realTrash) return fail(errorText(errno));
  trashRoot = *realTrash;
  const core::UniqueFd files(openResolvedFolder((trashRoot / "files").string()));
  const core::UniqueFd info(openResolvedFolder((trashRoot / "info").string()));
  if (!files || !info) return fail(errorText(errno));

  const std::string contents = TrashInfo{recordedPath, deletionDateNow()}.format();
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
    const std::string infoName = candidate + ".trashinfo";
    // The info file is reserved first and exclusively, so two moves never
    // claim one name.
    core::UniqueFd out(
        ::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out) {
      if (errno == EEXIST) continue;
      return fail(errorText(errno));
    }
    // The record is on the disk before the item moves, so a power cut never
    // leaves an item in the Trash that nothing says how to restore. A failed
    // close can be the first report of a write that did not reach the disk:
    // an info file that may be cut short counts as not written.
    const bool written =
        ::write(out.get(), contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
        ::fsync(out.get()) == 0 && ::close(out.release()) == 0;
    if (!written) {
      ::unlinkat(info.get(), infoName.c_str(), 0);
      return fail(errorText(EIO));
    }
    if (::renameat2(parent.get(), name.c_str(), files.get(), candidate.c_str(), RENAME_NOREPLACE) == 0) {
      // The item has moved whatever these answer; a folder that could not
      // be synced is worth a line, not a failure.
      for (const int folder : {files.get(), info.get()})
        if (const int error = syncFolderAt(folder))
          log->warn("Couldn't sync the Trash after moving {}: {}", given, errorText(error));
      log->info("Moved {} to the Trash", given);
      return std::optional<std::filesystem::path>(trashRoot / "files" / candidate);
    }
    const int error = errno;
    ::unlinkat(info.get(), infoName.c_str(), 0);
    if (error == EEXIST) continue;
    return fail(errorText(error));
  }
  return fail(errorText(EEXIST));
}

}  // namespace ombrelith::storage
