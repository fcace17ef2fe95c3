/*
 * Decides whether a path lies within a set of root folders at a chosen depth, which is the
 * question removal code puts before it acts. The factory functions gather the roots for one kind
 * of content and pick the depth, and the constructor brings those roots into a standard text form.
 * A query refuses relative paths and parent steps, gives the path the same form and then compares
 * text, so roots and candidates must go through the same two conversions to match.
 */
#include "Storage/CleanupScope.h"

#include <algorithm>
#include <system_error>

#include "Core/Foundation/Paths.h"
#include "Core/Foundation/TextCompare.h"
#include "Storage/DeveloperLens.h"
#include "Storage/FolderFinders.h"

namespace ombrelith::storage {

namespace fs = std::filesystem;

namespace {

bool isPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Canonically equivalent texts (a precomposed and a decomposed accent) get
// one form; plain ASCII is its own form and skips the normalizer.
std::string scopeComparable(std::string_view text) {
  return isPlainAscii(text) ? std::string(text) : core::canonicalText(text);
}

// Both "/a" and "/" give "/", which is why the topLevel test also demands that the candidate
// differ from the root. Text without a slash has an empty parent.
std::string scopeParent(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<fs::path> scopeRootsUnder(const std::string& home, std::initializer_list<const char*> relatives) {
  std::vector<fs::path> roots;
  for (const char* relative : relatives) roots.push_back(fs::path(home) / relative);
  return roots;
}

}  // namespace

// Works on the text alone. Empty pieces and "." vanish, and ".." takes away the piece before it,
// but only in an absolute path; a relative one keeps it. So "/a/./b//../c/" becomes "/a/c". The
// tilde counts only alone or before a slash: "~x/y" stays as it is.
std::string CleanupScope::standardized(std::string_view path, std::string_view home) {
  std::string expanded;
  if (path == "~" || path.starts_with("~/")) {
    expanded = std::string(home) + std::string(path.substr(1));
  } else {
    expanded = std::string(path);
  }
  const bool absolute = expanded.starts_with('/');
  // These are views into expanded, which must stay unchanged until they are joined.
  std::vector<std::string_view> pieces;
  std::string_view rest(expanded);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (piece.empty() || piece == ".") continue;
    if (piece == ".." && absolute) {
      if (!pieces.empty()) pieces.pop_back();  // above the root stays at the root
      continue;
    }
    pieces.push_back(piece);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '/';
    out += pieces[i];
  }
  return out;
}

std::string CleanupScope::standardized(std::string_view path) {
  return standardized(path, core::homeDirectory().string());
}

CleanupScope::CleanupScope(const std::vector<fs::path>& rootFolders, Depth d) : depth(d) {
  for (const auto& root : rootFolders) roots.push_back(standardized(root.string()));
}

bool CleanupScope::contains(std::string_view path) const {
  if (!path.starts_with('/')) return false;
  // Parent steps are refused before standardizing, since afterwards they would be gone and
  // "/home/u/x/../y" would look like an ordinary path.
  for (std::string_view rest = path; !rest.empty();) {
    const auto slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return false;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  const std::string candidate = scopeComparable(standardized(path));
  for (const auto& r : roots) {
    const std::string root = scopeComparable(r);
    // The closing slash keeps siblings apart: with the root "/home/u/Down", the path
    // "/home/u/Downloads" does not start with "/home/u/Down/". The root "/" already ends in one.
    const std::string prefix = root == "/" ? root : root + "/";
    const bool below = candidate.size() > prefix.size() && candidate.starts_with(prefix);
    switch (depth) {
      case Depth::topLevel:
        if (candidate != root && scopeParent(candidate) == root) return true;
        break;
      case Depth::anywhere:
        if (below) return true;
        break;
      case Depth::rootOrInside:
        if (candidate == root || below) return true;
        break;
    }
  }
  // One accepting alternative is enough; each gets the path as it came in and applies its own
  // roots and depth.
  return std::any_of(alternatives.begin(), alternatives.end(), [&](const CleanupScope& s) { return s.contains(path); });
}

CleanupScope CleanupScope::messagesAttachments(const std::string& home) {
  return CleanupScope(scopeRootsUnder(home, {"Library/Messages/Attachments"}), Depth::anywhere);
}

CleanupScope CleanupScope::mailDownloads(const std::string& home) {
  return CleanupScope({MailDownloads::folder(home)}, Depth::anywhere);
}

CleanupScope CleanupScope::deviceBackups(const std::string& home) {
  std::vector<fs::path> roots{DeviceBackups::backupsFolder(home)};
  for (auto& folder : DeviceBackups::updateFolders(home)) roots.push_back(std::move(folder));
  return CleanupScope(roots, Depth::topLevel);
}

CleanupScope CleanupScope::downloads(const std::string& home) {
  return CleanupScope({DownloadsLeftovers::folder(home)}, Depth::topLevel);
}

CleanupScope CleanupScope::screenCaptures(const std::string& home, std::string_view userDirs) {
  return CleanupScope(ScreenCaptures::folders(home, userDirs), Depth::topLevel);
}

CleanupScope CleanupScope::homeFolders(const std::string& home) {
  std::vector<fs::path> roots;
  std::error_code ec;
  fs::directory_iterator it(home, ec), end;
  std::vector<fs::path> found;
  // When increment fails it sets ec, which ends the loop and is read again below.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "Library" || name.starts_with('.')) continue;
    found.push_back(fs::path(home) / name);
  }
  // A listing that broke off admits nothing rather than part of the folder.
  if (!ec) roots = std::move(found);
  return CleanupScope(roots, Depth::anywhere);
}

// Locations with an absolute path are left out, since the roots are built below home. The depth
// admits the cache folder itself as well as its contents.
CleanupScope CleanupScope::developerCaches(const std::string& home) {
  std::vector<fs::path> roots;
  for (const auto& location : DeveloperLens::locations())
    if (DeveloperLens::isCleanable(location.kind) && !location.path.starts_with('/'))
      roots.push_back(fs::path(home) / location.path);
  return CleanupScope(roots, Depth::rootOrInside);
}

}  // namespace ombrelith::storage
