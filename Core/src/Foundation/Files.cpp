#include "Core/Foundation/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <random>
#include <vector>

#include "Core/Foundation/HeldFiles.h"
#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::core {

namespace {
std::error_code lastError() { return {errno, std::generic_category()}; }

// A writer holds an exclusive flock on its temporary file from just after
// creating it until after the rename, and the kernel drops that lock when the
// writer's process ends, however it ends. So a temporary that nobody holds a
// lock on was left by a writer that is gone, unless it was created a moment ago
// and its writer has not locked it yet: the age guard covers that moment.
constexpr std::time_t staleSeconds = 60;

// ".NAME.tmp-" followed by digits only, so that the temporaries of a file
// whose own name begins "NAME.tmp-" are not taken for this file's.
bool isTemporaryOf(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryOf(entry->d_name, prefix)) continue;
    const UniqueFd fd(::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) && now - opened.st_mtime >= staleSeconds &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      // Remove it only if the name still leads to the file just locked.
      struct stat named {};
      if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
          named.st_ino == opened.st_ino)
        ::unlinkat(dirFd, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

// Makes a rename in the folder survive a crash. File systems that cannot sync
// a folder say EINVAL; there is nothing more to do on those.
std::error_code syncFolder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return lastError();
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return lastError();
  return {};
}
}  // namespace

std::expected<void, std::error_code> writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                                         mode_t mode) {
  auto writer = AtomicFileWriter::begin(file, mode);
  if (!writer) return std::unexpected(writer.error());
  if (auto ec = writer->write(contents)) return std::unexpected(ec);
  return writer->commit();
}

std::expected<AtomicFileWriter, std::error_code> AtomicFileWriter::begin(const std::filesystem::path& file,
                                                                         mode_t mode) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const std::string prefix = "." + file.filename().string() + ".tmp-";
  // Temporaries left by writers killed before their rename: each may be as
  // large as the file, so they would pile up write after write.
  removeStaleTemporaries(folder, prefix);

  std::filesystem::path temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
    temporary = folder / (prefix + std::to_string(rng() & 0xffffffffu));
    fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd && errno != EEXIST) return std::unexpected(lastError());
  }
  if (!fd) return std::unexpected(lastError());
  // Marks the temporary as in use until the descriptor closes (see staleSeconds).
  // A file system without locks leaves it unmarked, and its temporaries are
  // then never taken for stale.
  ::flock(fd.get(), LOCK_EX | LOCK_NB);
  // The umask may have narrowed the mode; private files must be exactly what was asked.
  ::fchmod(fd.get(), mode);
  return AtomicFileWriter(file, std::move(temporary), std::move(fd));
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path file, std::filesystem::path temporary, UniqueFd fd)
    : file_(std::move(file)), temporary_(std::move(temporary)), fd_(std::move(fd)) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : file_(std::move(other.file_)), temporary_(std::move(other.temporary_)), fd_(std::move(other.fd_)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() {
  if (!fd_) return;
  fd_.reset();
  ::unlink(temporary_.c_str());
}

std::error_code AtomicFileWriter::write(std::string_view piece) {
  if (!fd_) return std::make_error_code(std::errc::bad_file_descriptor);
  while (!piece.empty()) {
    const ssize_t n = ::write(fd_.get(), piece.data(), piece.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const auto ec = lastError();
      discard();
      return ec;
    }
    piece.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::error_code> AtomicFileWriter::commit() {
  if (!fd_) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  auto failed = [&](std::error_code ec) {
    discard();
    return std::unexpected(ec);
  };
  if (::fsync(fd_.get()) != 0) return failed(lastError());
  // Renamed while still open, so the temporary stays locked until it has its final name.
  if (::rename(temporary_.c_str(), file_.c_str()) != 0) return failed(lastError());
  // The one close whose answer counts: a late write error shows up here.
  if (::close(fd_.release()) != 0) return std::unexpected(lastError());
  const auto folder = file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
  if (auto ec = syncFolder(folder)) return std::unexpected(ec);
  return {};
}

std::expected<std::string, std::error_code> readFile(const std::filesystem::path& file, std::size_t limit) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(lastError());
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(lastError());
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit)
      return std::unexpected(std::error_code(EFBIG, std::generic_category()));
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::expected<std::string, std::error_code> readRegularFile(const std::filesystem::path& file, std::size_t limit) {
  // Non-blocking, so that opening a FIFO returns at once instead of waiting
  // for a writer; the file's kind is judged on what was opened.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd && errno == ELOOP) {
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0) return std::unexpected(lastError());
    if (target.st_uid != ::geteuid()) return std::unexpected(std::error_code(ELOOP, std::generic_category()));
    fd = UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }
  if (!fd) return std::unexpected(lastError());
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return std::unexpected(lastError());
  if (!S_ISREG(opened.st_mode)) return std::unexpected(std::error_code(EINVAL, std::generic_category()));
  if (static_cast<std::uint64_t>(opened.st_size) > limit)
    return std::unexpected(std::error_code(EFBIG, std::generic_category()));
  std::string out;
  out.reserve(static_cast<std::size_t>(opened.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(lastError());
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit)
      return std::unexpected(std::error_code(EFBIG, std::generic_category()));
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

// Makes `folder` 0700 unless it is there, after its missing parents; one that
// is there is left as it is (narrowed or not, by whoever made it).
std::error_code makeMissingFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
  if (auto parent = folder.parent_path(); !parent.empty() && parent != folder)
    if (auto e = makeMissingFolder(parent)) return e;
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return lastError();
  // Made by someone else a moment ago, or something that is not a folder.
  if (!std::filesystem::is_directory(folder, ec)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

}  // namespace

std::error_code createPrivateDirectories(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty()) return {};
  if (std::filesystem::is_directory(folder, ec)) return narrowToOwner(folder);
  // Only the folder itself is narrowed: its parents may be shared ones.
  if (auto parent = folder.parent_path(); !parent.empty() && parent != folder)
    if (auto e = makeMissingFolder(parent)) return e;
  if (::mkdir(folder.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return lastError();
  if (!std::filesystem::is_directory(folder, ec)) return std::make_error_code(std::errc::not_a_directory);
  return narrowToOwner(folder);
}

std::error_code narrowToOwner(const std::filesystem::path& path) {
  // The descriptor names the very file that is judged, and an O_PATH one is
  // never open for reading or writing, so closing it drops no lock this
  // process holds on the file.
  const UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? std::error_code() : lastError();
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return lastError();
  if ((status.st_mode & 077) == 0) return {};
  const mode_t narrowed = status.st_mode & 07700;
  // fchmod does not take an O_PATH descriptor; its /proc name does.
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd.get());
  if (::chmod(byDescriptor.c_str(), narrowed) == 0) return {};
  if (errno != ENOENT) return lastError();
  // Without /proc, by name.
  if (::chmod(path.c_str(), narrowed) != 0) return lastError();
  return {};
}

std::error_code createPrivateFile(const std::filesystem::path& file) {
  const UniqueFd created(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (created) {
    // The umask may have narrowed it further; the owner must be able to write it.
    if (::fchmod(created.get(), 0600) != 0) return lastError();
    return {};
  }
  if (errno != EEXIST) return lastError();
  return narrowToOwner(file);
}

// ---- files a database connection of this process holds ----
namespace {

struct HeldRegistry {
  std::mutex lock;
  // One entry per hold that marks the file: two holds of one file keep it
  // marked until both are gone.
  std::vector<FileIdentity> files;
  // Descriptors of held files that took a path's place between the look
  // and the open: never closed.
  std::vector<int> kept;
};

HeldRegistry& heldRegistry() {
  static auto* registry = new HeldRegistry;  // outlives every static Hold
  return *registry;
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path, bool followLinks) {
  struct stat status {};
  const int rc = followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  if (rc != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

HeldFiles::Hold::Hold(std::vector<FileIdentity> files) {
  for (const auto& file : files) add(file);
}

HeldFiles::Hold::~Hold() {
  if (files_.empty()) return;
  auto& registry = heldRegistry();
  std::lock_guard hold(registry.lock);
  for (const auto& file : files_)
    if (auto found = std::find(registry.files.begin(), registry.files.end(), file); found != registry.files.end())
      registry.files.erase(found);
}

HeldFiles::Hold::Hold(Hold&& other) noexcept : files_(std::exchange(other.files_, {})) {}

HeldFiles::Hold& HeldFiles::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Hold gone(std::move(*this));
    files_ = std::exchange(other.files_, {});
  }
  return *this;
}

void HeldFiles::Hold::add(const FileIdentity& file) {
  if (std::find(files_.begin(), files_.end(), file) != files_.end()) return;
  files_.push_back(file);
  auto& registry = heldRegistry();
  std::lock_guard hold(registry.lock);
  registry.files.push_back(file);
}

HeldFiles::Hold HeldFiles::holdDatabase(const std::filesystem::path& database) {
  Hold hold;
  for (const char* suffix : {"", "-wal", "-shm"})
    if (auto identity = fileIdentity(database.string() + suffix)) hold.add(*identity);
  return hold;
}

bool HeldFiles::isHeld(const FileIdentity& file) {
  auto& registry = heldRegistry();
  std::lock_guard hold(registry.lock);
  return std::find(registry.files.begin(), registry.files.end(), file) != registry.files.end();
}

bool HeldFiles::isHeld(const std::filesystem::path& path, bool followLinks) {
  const auto identity = fileIdentity(path, followLinks);
  return identity && isHeld(*identity);
}

UniqueFd HeldFiles::open(const std::filesystem::path& path, int flags) {
  const bool follow = (flags & O_NOFOLLOW) == 0;
  if (isHeld(path, follow)) {
    errno = EBUSY;
    return UniqueFd();
  }
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd) return fd;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) == 0 && isHeld(FileIdentity{opened.st_dev, opened.st_ino})) {
    auto& registry = heldRegistry();
    std::lock_guard hold(registry.lock);
    registry.kept.push_back(fd.release());
    errno = EBUSY;
    return UniqueFd();
  }
  return fd;
}

}  // namespace ombrelith::core
