/*
 * Switches a user's launch agents off and on by moving their plist files between the agents folder
 * and a folder beside it. The overloads for an item check its recorded location and pass its path
 * to the path overloads, and both directions end in moveStartupFile(). That function checks the
 * name and folder, then renames without replacing anything. Failures are returned as ToggleError
 * values, and the contents of the file are never touched.
 */
#include "Startup/UserLaunchAgentToggle.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Startup/StartupScanner.h"
#include "StartupTexts.h"

namespace ombrelith::startup {

namespace {

// Returns -1 and sets errno on failure. The flag makes the kernel test for an existing target and
// rename in one step, where a plain rename would silently replace the file.
int toggleRenameNoReplace(const char* from, const char* to) {
  // glibc 2.36 has renameat2, but the raw call keeps this independent of the
  // library's headers.
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

// Takes the error as a number because errno may change during logging, and copies the description
// because strerror may reuse its buffer.
ToggleError toggleMoveFailed(const std::string& fileName, int error) {
  std::string description = std::strerror(error);
  core::logger("startup", "toggle")->error("Couldn't move {}: {}", fileName, description);
  return {ToggleError::Kind::moveFailed, std::move(description)};
}

}  // namespace

// What text holds depends on the kind: a name to put into the sentence for the first two, a
// finished message for the others.
std::string ToggleError::describe() const {
  switch (kind) {
    case Kind::notInFolder:
      return startupText("“%@” isn't in the folder Ombrelith can change.", text);
    case Kind::alreadyExists:
      return startupText("There's already a “%@” there, so Ombrelith left both where they are.", text);
    case Kind::moveFailed:
    case Kind::unavailable:
      return text;
  }
  return text;
}

UserLaunchAgentToggle::UserLaunchAgentToggle()
    : UserLaunchAgentToggle(core::homeDirectory() / "Library/LaunchAgents") {}

UserLaunchAgentToggle::UserLaunchAgentToggle(const std::filesystem::path& agentsDirectory)
    : agents_(standardizedStartupPath(agentsDirectory.string())) {}

// The folder is a sibling of the agents folder, which normally keeps both on one file system; a
// rename can't cross between two.
std::filesystem::path UserLaunchAgentToggle::disabledDirectory() const {
  return std::filesystem::path(withoutLastComponent(agents_.string())) / std::string(disabledFolderName);
}

// The name and folder are checked before anything on disk is touched, and the folder is created
// only once the target name is seen to be free. On success the result is the file's new path.
std::expected<std::filesystem::path, ToggleError> moveStartupFile(const std::filesystem::path& file,
                                                                  const std::filesystem::path& from,
                                                                  const std::filesystem::path& to,
                                                                  std::string_view requiredExtension) {
  const std::string path = standardizedStartupPath(file.string());
  const std::string name = lastComponent(path);
  const auto dot = name.find_last_of('.');
  // A name whose only dot comes first has no extension, so ".plist" is refused while "a.b.plist"
  // passes.
  const std::string_view extension =
      dot == std::string::npos || dot == 0 ? std::string_view{} : std::string_view(name).substr(dot + 1);
  if (extension != requiredExtension) return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, name});
  // Only files directly inside the source folder qualify, not those in subfolders. Both sides are
  // standardized so that different spellings of one folder compare equal.
  if (withoutLastComponent(path) != standardizedStartupPath(from.string()))
    return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, name});

  const std::string destination = standardizedStartupPath(to.string());
  const std::string target = destination + "/" + name;
  struct stat status {};
  // lstat doesn't follow links, so even a dangling link at the target counts as taken.
  if (::lstat(target.c_str(), &status) == 0)
    return std::unexpected(ToggleError{ToggleError::Kind::alreadyExists, name});
  // mkdir creates just the last level, so the parent folder must already exist.
  if (::lstat(destination.c_str(), &status) != 0 && ::mkdir(destination.c_str(), 0755) != 0)
    return std::unexpected(toggleMoveFailed(name, errno));
  // The check above only spares the user a pointless attempt: a file that
  // appears at the target meanwhile is still never replaced.
  if (toggleRenameNoReplace(path.c_str(), target.c_str()) != 0) {
    // Saved at once, before a later call can overwrite it.
    const int error = errno;
    if (error == EEXIST) return std::unexpected(ToggleError{ToggleError::Kind::alreadyExists, name});
    return std::unexpected(toggleMoveFailed(name, error));
  }
  core::logger("startup", "toggle")->info("Moved {} to {}", name, lastComponent(destination));
  return std::filesystem::path(target);
}

// A file that already lies in the disabled folder fails the source folder check and gives
// notInFolder.
std::expected<std::filesystem::path, ToggleError> UserLaunchAgentToggle::disable(
    const std::filesystem::path& plist) const {
  return moveStartupFile(plist, agents_, disabledDirectory(), "plist");
}

std::expected<std::filesystem::path, ToggleError> UserLaunchAgentToggle::enable(
    const std::filesystem::path& plist) const {
  return moveStartupFile(plist, disabledDirectory(), agents_, "plist");
}

// The item keeps its old path and location after the move, so passing the same object to enable()
// is refused; that needs an item describing the file's new place.
std::expected<void, ToggleError> UserLaunchAgentToggle::disable(const StartupItem& item) const {
  if (item.location != StartupLocation::userLaunchAgents || !item.plistPath)
    return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  if (auto moved = disable(std::filesystem::path(*item.plistPath)); !moved) return std::unexpected(moved.error());
  return {};
}

std::expected<void, ToggleError> UserLaunchAgentToggle::enable(const StartupItem& item) const {
  // Mirrors disable(): only items recorded in the disabled folder can be moved back.
  if (item.location != StartupLocation::disabledByOmbrelith || !item.plistPath)
    return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  if (auto moved = enable(std::filesystem::path(*item.plistPath)); !moved) return std::unexpected(moved.error());
  return {};
}

}  // namespace ombrelith::startup
