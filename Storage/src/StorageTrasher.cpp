#include "Storage/StorageTrasher.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

StorageTrasher::StorageTrasher(std::string home, std::optional<std::filesystem::path> dataHome,
                               std::filesystem::path mountInfo)
    : home_(std::move(home)), mountInfo_(std::move(mountInfo)) {
  if (dataHome) {
    dataHome_ = *dataHome;
  } else {
    auto env = core::processEnvironment()("XDG_DATA_HOME");
    dataHome_ = env && !env->empty() && env->front() == '/' ? std::filesystem::path(*env)
                                                            : std::filesystem::path(home_) / ".local/share";
  }
}

std::expected<std::string, StorageTrashError> StorageTrasher::check(const std::string& given) const {
  auto refuse = [&] { return std::unexpected(StorageTrashError::protectedLocation(given)); };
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

  // Judged twice: as the text reads (so a protected place is refused as such
  // even when it does not exist), then as the file system resolves it.
  const auto isProtected = [&](std::string_view candidate) {
    if (candidate.size() < 2) return true;
    if (candidate.starts_with("/System/Volumes/Data/")) candidate.remove_prefix(20);
    const auto d = components(candidate);
    if (d.empty() || d.front() == "System" || d.size() < 2) return true;
    // The home folder as given and as resolved: a home reached through a
    // link is protected under both names.
    const std::string homeLexical = lexical(home_);
    const auto homeResolved = realPath(home_);
    for (const std::string* home : {&homeLexical, homeResolved ? &*homeResolved : nullptr}) {
      if (!home) continue;
      const auto h = components(*home);
      if (startsWithAll(d, h) && d.size() <= h.size() + 1) return true;
    }
    return false;
  };
  if (isProtected(lexical(path))) return refuse();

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
  if (isProtected(resolved)) return refuse();
  struct stat status {};
  if (::lstat(resolved.c_str(), &status) != 0) return std::unexpected(StorageTrashError::notFound(given));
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
    recordedPath = top == "/" ? resolved.substr(1) : resolved.substr(top.size() + 1);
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
    // A failed close can be the first report of a write that did not reach
    // the disk: an info file that may be cut short counts as not written.
    const bool written =
        ::write(out.get(), contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
        ::close(out.release()) == 0;
    if (!written) {
      ::unlinkat(info.get(), infoName.c_str(), 0);
      return fail(errorText(EIO));
    }
    if (::renameat2(parent.get(), name.c_str(), files.get(), candidate.c_str(), RENAME_NOREPLACE) == 0) {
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
