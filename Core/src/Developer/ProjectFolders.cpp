/*
 * Walks a project's folder tree breadth first, gathering the names each folder holds, and reads
 * single files below the same root on request. inspect() joins the two: collect() produces the
 * folders, then ProjectMarkers::inspect() calls back into readFile() for the files it wants. Both
 * go by descriptor, opening each component relative to its parent without following links, and
 * both compare device numbers to stay on the root's file system. In the walk, a failure at the
 * root yields nullopt, while one deeper down skips that folder.
 */
#include "Core/Developer/ProjectFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <set>
#include <utility>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::core::ProjectFolders {

namespace {

// O_NOFOLLOW makes the open fail when the last component is a symbolic link, so a link cannot lead
// the walk out of the tree or into a loop. A root path that itself ends in a link is refused too.
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

UniqueFd openDirectoryAt(int at, const char* name) {
  int fd;
  do fd = ::openat(at, name, directoryFlags);
  while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

struct Listing {
  std::set<std::string> names;
  std::vector<std::string> folders;  // entries that are folders (never links)
};

// Lists a folder; consumes the descriptor.
std::optional<Listing> list(UniqueFd folder, std::size_t maxNames) {
  // fdopendir takes the descriptor over; keep a second one for fstatat.
  UniqueFd probe(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!probe) return std::nullopt;
  DIR* dir = ::fdopendir(folder.get());
  // On failure the UniqueFd still owns the descriptor and closes it, so release() has to come
  // after this check.
  if (!dir) return std::nullopt;
  (void)folder.release();  // the stream owns it now
  Listing out;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (out.names.size() >= maxNames) break;
    out.names.emplace(name);
    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems leave the type out; a stat that does not follow links then settles it.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      isFolder = ::fstatat(probe.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isFolder) out.folders.emplace_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting fixes the order of the walk and which children the folder
  // limit cuts.
  std::ranges::sort(out.folders);
  return out;
}

bool isPlainComponent(std::string_view c) { return !c.empty() && c != "." && c != ".."; }

}  // namespace

std::optional<std::vector<MarkerFolder>> collect(const std::filesystem::path& root, const Limits& limits) {
  UniqueFd rootFolder = openDirectoryAt(AT_FDCWD, root.c_str());
  if (!rootFolder) return std::nullopt;
  struct stat rootStat {};
  if (::fstat(rootFolder.get(), &rootStat) != 0) return std::nullopt;

  struct Pending {
    UniqueFd folder;
    std::string path;
    int depth;
  };
  std::deque<Pending> queue;
  queue.push_back({std::move(rootFolder), "", 0});
  std::vector<MarkerFolder> out;
  std::size_t below = 0;
  while (!queue.empty()) {
    Pending current = std::move(queue.front());
    queue.pop_front();
    // A second descriptor to open children with, as listing consumes one.
    UniqueFd parent(::fcntl(current.folder.get(), F_DUPFD_CLOEXEC, 0));
    auto listing = list(std::move(current.folder), limits.namesPerFolder);
    if (!listing) {
      if (current.path.empty()) return std::nullopt;
      continue;
    }
    // Counted before its children are queued, so the limit holds the folders
    // listed so far, this one and those waiting.
    if (!current.path.empty()) ++below;
    if (parent && current.depth < limits.depth) {
      for (const auto& name : listing->folders) {
        // With a limit of 3, a root with five subfolders queues three. When the first is taken,
        // below is 1 and two still wait, so the sum stays 3 and its own children are left out.
        if (below + queue.size() >= limits.folders) break;
        if (name.starts_with('.') || ProjectMarkers::skippedFolders().contains(name)) continue;
        UniqueFd child = openDirectoryAt(parent.get(), name.c_str());
        struct stat st {};
        if (!child || ::fstat(child.get(), &st) != 0 || st.st_dev != rootStat.st_dev) continue;
        queue.push_back({std::move(child), current.path.empty() ? name : current.path + "/" + name, current.depth + 1});
      }
    }
    // Moved out last, since the loop above builds the children's paths from current.path.
    out.push_back(MarkerFolder{std::move(current.path), std::move(listing->names)});
  }
  return out;
}

std::optional<std::string> readFile(const std::filesystem::path& root, std::string_view relativePath,
                                    std::size_t limit) {
  std::vector<std::string> components;
  // The <= lets a trailing slash yield one more, empty component, so "a/" is refused like "a//b",
  // "/a" and the empty path.
  for (std::size_t i = 0; i <= relativePath.size();) {
    const auto end = std::min(relativePath.find('/', i), relativePath.size());
    const auto component = relativePath.substr(i, end - i);
    if (!isPlainComponent(component)) return std::nullopt;
    components.emplace_back(component);
    i = end + 1;
  }
  if (components.empty()) return std::nullopt;

  UniqueFd folder = openDirectoryAt(AT_FDCWD, root.c_str());
  struct stat rootStat {};
  if (!folder || ::fstat(folder.get(), &rootStat) != 0) return std::nullopt;
  for (std::size_t i = 0; folder && i + 1 < components.size(); ++i)
    folder = openDirectoryAt(folder.get(), components[i].c_str());
  if (!folder) return std::nullopt;

  // O_NONBLOCK so that a FIFO under a marker's name cannot hang the reader.
  UniqueFd file(::openat(folder.get(), components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != rootStat.st_dev)
    return std::nullopt;

  std::string text;
  // Grows by up to 64 KiB a pass: with a limit of 100 KiB, a filled first read leaves 36 KiB to
  // ask for. A longer file is returned cut at the limit, not refused.
  while (text.size() < limit) {
    const std::size_t filled = text.size();
    text.resize(std::min(limit, filled + (64u << 10)));
    const ssize_t n = ::read(file.get(), text.data() + filled, text.size() - filled);
    if (n < 0 && errno == EINTR) {
      text.resize(filled);
      continue;
    }
    if (n < 0) return std::nullopt;
    text.resize(filled + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return text;
}

std::optional<ProjectInspection> inspect(const std::filesystem::path& root, const Limits& limits) {
  auto folders = collect(root, limits);
  if (!folders) return std::nullopt;
  return ProjectMarkers::inspect(
      *folders, [&](const std::string& relative) { return readFile(root, relative, limits.fileBytes); });
}

}  // namespace ombrelith::core::ProjectFolders
