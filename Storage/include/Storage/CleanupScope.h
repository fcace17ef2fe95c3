#pragma once

// Where a clean-up may remove files. Every clean-up that moves files to the
// Trash holds a scope and asks it, path by path and right before each move,
// whether the path may be touched; a path it does not admit is never moved,
// whatever a finder or the user's selection says. The judgement works on the
// path text alone: relative paths and ".." components are refused, and paths
// compare in standardized form under Unicode canonical equivalence.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::storage {

struct CleanupScope {
  enum class Depth {
    topLevel,     // directly inside a root
    anywhere,     // at any depth below a root, never the root itself
    rootOrInside  // a root itself or anything below it
  };
  std::vector<std::string> roots;  // standardized, no trailing "/" unless "/"
  Depth depth = Depth::topLevel;
  std::vector<CleanupScope> alternatives;  // further scopes, any of which may also admit a path

  CleanupScope(const std::vector<std::filesystem::path>& roots, Depth depth);
  bool contains(std::string_view path) const;
  friend bool operator==(const CleanupScope&, const CleanupScope&) = default;

  // A path in standardized form: a leading "~" expanded to `home`, empty and
  // "." components removed, ".." resolved in absolute paths, no trailing "/"
  // (except for "/" itself). Text only: links are never followed.
  static std::string standardized(std::string_view path, std::string_view home);
  static std::string standardized(std::string_view path);

  // The scopes of the clean-ups, each from the home folder's path.
  static CleanupScope messagesAttachments(const std::string& home);
  static CleanupScope mailDownloads(const std::string& home);
  static CleanupScope deviceBackups(const std::string& home);
  static CleanupScope downloads(const std::string& home);
  static CleanupScope screenCaptures(const std::string& home, std::string_view userDirs);
  // Every entry of the home folder but "Library" and hidden names, at any
  // depth; loose files at the top of the home folder are not admitted. A home
  // folder that cannot be listed gives a scope that admits nothing.
  static CleanupScope homeFolders(const std::string& home);
  // The developer caches whose contents come back by themselves.
  static CleanupScope developerCaches(const std::string& home);
};

}  // namespace ombrelith::storage
