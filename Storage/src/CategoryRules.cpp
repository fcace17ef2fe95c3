/*
 * Sorts files and folders into storage categories. A file's extension is looked up in the shared
 * MIME globs to get a type, and the type and then its ancestors are tried until one has a category
 * of its own. Folders are judged by name, path and the category of the folder around them, without
 * the MIME data. The system database is merged once, on first use, and only read after that.
 * CategoryCache keeps the answer for each extension and writes to its own members as it works, so
 * one cache must not serve two threads at once.
 */
#include "Storage/CategoryRules.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <unordered_set>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Paths.h"
#include "NameText.h"

namespace ombrelith::storage {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// Hands f each line without its line ending, leaving out blank lines and those starting with '#'.
// The last line needs no newline. The views point into text, so f must copy what it keeps.
template <class F>
void forEachLine(std::string_view text, F&& f) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    f(line);
  }
}

// The two words of a "subclasses" or "aliases" line.
std::optional<std::pair<std::string_view, std::string_view>> twoWords(std::string_view line) {
  // Exactly one space must part two non-empty words: "a/b c/d" passes, while "a/b", "a/b " and
  // "a/b c/d e/f" give nothing.
  const auto space = line.find(' ');
  if (space == std::string_view::npos || space == 0 || space + 1 >= line.size()) return std::nullopt;
  const std::string_view second = line.substr(space + 1);
  if (second.find(' ') != std::string_view::npos) return std::nullopt;
  return std::pair{line.substr(0, space), second};
}

}  // namespace

// Calls add up: the table keeps earlier entries and replaces one only for a heavier glob.
// "50:image/png:*.png" stores the type image/png with weight 50 under "png"; a line that does not
// fit the form is passed over without stopping the rest.
void MimeDatabase::addGlobs(std::string_view globs2) {
  // "weight:type:glob[:flags...]", heaviest first; only plain "*.ext" globs
  // matter, since a file's extension is all the scan looks at.
  forEachLine(globs2, [&](std::string_view line) {
    const auto first = line.find(':');
    if (first == std::string_view::npos) return;
    const auto second = line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view weightText = line.substr(0, first);
    const std::string_view type = line.substr(first + 1, second - first - 1);
    std::string_view rest = line.substr(second + 1);
    const auto flagsAt = rest.find(':');
    const std::string_view glob = rest.substr(0, flagsAt);
    const std::string_view flags = flagsAt == std::string_view::npos ? std::string_view{} : rest.substr(flagsAt + 1);
    // At most three digits keep the weight at 999 or less, so the sum below cannot overflow.
    if (weightText.empty() || weightText.size() > 3 || type.empty() || !glob.starts_with("*.")) return;
    int weight = 0;
    for (char c : weightText) {
      if (c < '0' || c > '9') return;
      weight = weight * 10 + (c - '0');
    }
    const std::string_view extension = glob.substr(2);
    // An extension with a dot, as in "*.tar.gz", would not be found: CategoryCache looks up what
    // follows the last dot, so "a.tar.gz" is sought as "gz".
    if (extension.empty() || extension.find_first_of("*?[]./\\") != std::string_view::npos) return;
    const std::string key = lowered(extension);
    // A case-sensitive glob in capitals ("*.C") names another type than the
    // lower-case one; the scan's extensions are lower-cased, so it is left out.
    if (flags.find("cs") != std::string_view::npos && key != extension) return;
    auto [it, inserted] = byExtension_.try_emplace(key, Glob{weight, std::string(type)});
    // On equal weight the first glob stays, so the order of lines and calls matters.
    if (!inserted && weight > it->second.weight) it->second = Glob{weight, std::string(type)};
  });
}

// Each line names the type first, then its parent. Parents keep the order they are read in, which
// is the order lineage() tries them in; a repeated pair is added once.
void MimeDatabase::addSubclasses(std::string_view subclasses) {
  forEachLine(subclasses, [&](std::string_view line) {
    if (auto words = twoWords(line)) {
      auto& list = parents_[std::string(words->first)];
      if (std::find(list.begin(), list.end(), words->second) == list.end()) list.emplace_back(words->second);
    }
  });
}

void MimeDatabase::addAliases(std::string_view aliases) {
  forEachLine(aliases, [&](std::string_view line) {
    if (auto words = twoWords(line)) aliases_.try_emplace(std::string(words->first), std::string(words->second));
  });
}

// The three tables are filled independently: a file that cannot be read leaves its table empty and
// the others usable.
MimeDatabase MimeDatabase::load(const std::filesystem::path& folder) {
  MimeDatabase database;
  if (auto text = core::readFile(folder / "globs2")) database.addGlobs(*text);
  if (auto text = core::readFile(folder / "subclasses")) database.addSubclasses(*text);
  if (auto text = core::readFile(folder / "aliases")) database.addAliases(*text);
  return database;
}

// Built on the first call and kept until the process ends. Initialisation of a local static is
// thread-safe, so several workers may arrive at once; later changes to the environment or the
// files are not seen.
const MimeDatabase& MimeDatabase::system() {
  static const MimeDatabase database = [] {
    std::vector<std::filesystem::path> folders;
    const auto& env = core::processEnvironment();
    if (auto data = env("XDG_DATA_HOME"); data && !data->empty())
      folders.push_back(std::filesystem::path(*data) / "mime");
    else
      folders.push_back(core::homeDirectory() / ".local/share/mime");
    std::string dirs = env("XDG_DATA_DIRS").value_or("");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (std::string_view rest = dirs; !rest.empty();) {
      const auto colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) folders.push_back(std::filesystem::path(dir) / "mime");
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    // Earlier folders take precedence: a glob already known is kept.
    MimeDatabase merged;
    // Between folders precedence outranks weight: a glob of weight 40 from the user's folder beats
    // one of weight 80 from a later folder. A type's parent list is likewise taken whole from the
    // first folder that has one, not joined.
    for (const auto& folder : folders) {
      const MimeDatabase one = load(folder);
      for (const auto& [ext, glob] : one.byExtension_) merged.byExtension_.try_emplace(ext, glob);
      for (const auto& [type, parents] : one.parents_) merged.parents_.try_emplace(type, parents);
      for (const auto& [alias, type] : one.aliases_) merged.aliases_.try_emplace(alias, type);
    }
    return merged;
  }();
  return database;
}

std::optional<std::string> MimeDatabase::typeForExtension(std::string_view extension) const {
  if (auto it = byExtension_.find(std::string(extension)); it != byExtension_.end()) return it->second.type;
  return std::nullopt;
}

// Walks the parents breadth first, so the type itself comes first and nearer ancestors before
// farther ones. A type such as "text/x-foo" without listed parents yields "text/x-foo", then
// "text/plain".
std::vector<std::string> MimeDatabase::lineage(std::string_view type) const {
  std::string canonical(type);
  if (auto it = aliases_.find(canonical); it != aliases_.end()) canonical = it->second;
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::deque<std::string> queue{canonical};
  // Bounded, so a database whose parents form a loop still ends.
  while (!queue.empty() && out.size() < 64) {
    std::string current = std::move(queue.front());
    queue.pop_front();
    // A type reached by two routes is listed once; this also stops a loop of parents when it
    // returns to a type already seen.
    if (!seen.insert(current).second) continue;
    out.push_back(current);
    if (auto it = parents_.find(current); it != parents_.end())
      for (const auto& parent : it->second) {
        std::string p = parent;
        // Parents may be written as aliases too; without this step their own entry in parents_
        // could be missed.
        if (auto a = aliases_.find(p); a != aliases_.end()) p = a->second;
        queue.push_back(std::move(p));
      }
    // Every text type is a kind of plain text, whether the database says so or not.
    if (current.starts_with("text/") && current != "text/plain") queue.emplace_back("text/plain");
  }
  return out;
}

namespace {

// The category one type stands for by itself, tried in the fixed order of
// categories: apps, archives, developer, photos and video, audio, documents.
std::optional<StorageCategory> ownCategory(std::string_view t) {
  // Only this exact type is judged, not its parents, and the first group that fits wins; the
  // caller tries the ancestors afterwards.
  if (isAny(t, {"application/vnd.appimage", "application/x-ms-dos-executable", "application/x-msdownload",
                "application/x-msi", "application/vnd.flatpak", "application/vnd.flatpak.ref", "application/vnd.snap",
                "application/x-desktop"}))
    return StorageCategory::apps;
  if (isAny(t, {"application/zip",
                "application/x-tar",
                "application/gzip",
                "application/x-gzip",
                "application/x-xz",
                "application/x-7z-compressed",
                "application/x-cd-image",
                "application/x-bzip2",
                "application/x-bzip",
                "application/x-bzip2-compressed-tar",
                "application/x-compressed-tar",
                "application/x-bzip-compressed-tar",
                "application/x-xz-compressed-tar",
                "application/x-zstd-compressed-tar",
                "application/zstd",
                "application/x-zstd",
                "application/x-rar",
                "application/vnd.rar",
                "application/x-rar-compressed",
                "application/x-lzma",
                "application/x-lzip",
                "application/x-lz4",
                "application/x-apple-diskimage",
                "application/vnd.debian.binary-package",
                "application/x-deb",
                "application/x-rpm",
                "application/x-archive",
                "application/x-cpio",
                "application/x-raw-disk-image",
                "application/x-iso9660-image",
                "application/java-archive",
                "application/x-java-archive",
                "application/x-compress",
                "application/x-arj",
                "application/x-lha",
                "application/x-xar",
                "application/vnd.ms-cab-compressed",
                "application/x-qemu-disk",
                "application/x-virtualbox-vdi",
                "application/x-virtualbox-vmdk",
                "application/x-virtualbox-vhd"}))
    return StorageCategory::archives;
  // The text/ types here would otherwise reach text/plain through lineage() and could end up as
  // documents; naming them stops that walk at the type itself.
  if (isAny(t, {"application/x-shellscript",
                "application/json",
                "application/x-yaml",
                "application/yaml",
                "text/x-yaml",
                "application/x-executable",
                "application/x-pie-executable",
                "application/x-sharedlib",
                "application/x-object",
                "application/vnd.sqlite3",
                "application/x-sqlite3",
                "application/x-sqlite2",
                "application/x-plist",
                "application/x-apple-binary-plist",
                "text/x-python",
                "text/x-python3",
                "application/x-python-bytecode",
                "text/x-java",
                "text/x-go",
                "text/rust",
                "text/x-rust",
                "application/javascript",
                "text/javascript",
                "application/x-php",
                "application/x-ruby",
                "application/x-perl",
                "text/x-makefile",
                "text/x-cmake",
                "text/x-swift",
                "text/x-kotlin",
                "application/x-typescript",
                "text/x-typescript",
                "text/x-csharp",
                "text/x-scala",
                "text/x-lua",
                "application/x-m4",
                "text/x-meson",
                "application/x-awk",
                "application/x-csh",
                "text/x-tcl",
                "application/x-java",
                "application/x-java-source",
                "application/x-ipynb+json"}))
    return StorageCategory::developer;
  // Covers source types without listing each: "text/x-csrc" and "text/x-c++src" end in "src",
  // "text/x-chdr" in "hdr".
  if (t.starts_with("text/x-") && (t.ends_with("src") || t.ends_with("hdr"))) return StorageCategory::developer;
  if (t.starts_with("image/") || t.starts_with("video/")) return StorageCategory::photosAndVideo;
  if (t.starts_with("audio/")) return StorageCategory::audio;
  // The prefixes take in whole families, for instance
  // "application/vnd.ms-excel.sheet.macroEnabled.12". text/plain catches text types that nothing
  // earlier placed, since lineage() adds it for them.
  if (t == "application/pdf" || t.starts_with("application/vnd.oasis.opendocument.") ||
      t.starts_with("application/vnd.openxmlformats-officedocument.") || t.starts_with("application/vnd.ms-excel") ||
      t.starts_with("application/vnd.ms-powerpoint") || t.starts_with("application/vnd.ms-word") ||
      t.starts_with("application/vnd.apple.") || t.starts_with("application/x-iwork-") ||
      isAny(t, {"application/msword", "application/rtf", "application/epub+zip", "application/x-abiword",
                "application/vnd.visio", "application/x-mobipocket-ebook", "text/plain"}))
    return StorageCategory::documents;
  return std::nullopt;
}

}  // namespace

// The nearest ancestor with a category decides. A word-processing document in the openxmlformats
// family counts as a document by its own name, even where the database derives it from
// application/zip, which alone would make it an archive.
StorageCategory MimeDatabase::category(std::string_view type) const {
  for (const auto& t : lineage(type))
    if (auto c = ownCategory(t)) return *c;
  return StorageCategory::other;
}

// The order of the tests is the rule: bundle suffixes beat everything inherited, an inherited app,
// photo or audio category beats developer names, and those beat other inherited categories. Paths
// are tested last. No value means no verdict, and the scan then sorts the folder's files by
// extension.
std::optional<StorageCategory> CategoryRules::folderCategory(std::string_view name, std::string_view path,
                                                             std::string_view home,
                                                             std::optional<StorageCategory> context) {
  static const std::unordered_set<std::string_view> developerNames{
      "node_modules", "DerivedData", ".git",        ".build",   "Pods",          ".gradle",  ".cargo",           ".npm",
      ".venv",        "venv",        "__pycache__", ".swiftpm", "CoreSimulator", "Carthage", "com.docker.docker",
      ".docker",      ".android",    ".m2",         ".rustup"};
  // Only the folder itself has to match, because folders beneath inherit the category through
  // context. A scan that starts lower down, at /usr/share say, therefore gets no category from
  // this list.
  static const std::unordered_set<std::string_view> systemPaths{"/System",
                                                                "/Library",
                                                                "/private",
                                                                "/usr",
                                                                "/bin",
                                                                "/sbin",
                                                                "/opt",
                                                                "/cores",
                                                                "/System/Volumes/Data/Library",
                                                                "/System/Volumes/Data/private",
                                                                "/System/Volumes/Data/usr",
                                                                "/System/Volumes/Data/opt",
                                                                "/System/Volumes/Data/cores"};
  const std::string lower = lowered(name);
  if (endsWith(lower, ".app")) return StorageCategory::apps;
  if (endsWith(lower, ".photoslibrary") || endsWith(lower, ".photolibrary")) return StorageCategory::photosAndVideo;
  if (endsWith(lower, ".musiclibrary") || endsWith(lower, ".logicx") || endsWith(lower, ".band"))
    return StorageCategory::audio;
  // A node_modules inside an .app stays with the app instead of being split off as developer data.
  if (context == StorageCategory::apps || context == StorageCategory::photosAndVideo ||
      context == StorageCategory::audio)
    return context;
  if (developerNames.contains(name) || endsWith(lower, ".xcodeproj") || endsWith(lower, ".xcworkspace"))
    return StorageCategory::developer;
  if (context) {
    // Splits developer data out of a library: "Developer" under /Library inherits systemAndLibrary
    // and changes to developer, which is then handed down to its own subfolders.
    if (name == "Developer" && context == StorageCategory::systemAndLibrary) return StorageCategory::developer;
    return context;
  }
  // 8 is the length of "/Library". Comparing sizes first keeps substr() in range; home has to come
  // without a trailing slash to match.
  if (path.size() == home.size() + 8 && path.starts_with(home) && path.substr(home.size()) == "/Library")
    return StorageCategory::systemAndLibrary;
  if (systemPaths.contains(path) || isUserLibrary(path)) return StorageCategory::systemAndLibrary;
  return std::nullopt;
}

// True for exactly /Users/NAME/Library, with or without /System/Volumes/Data in front. Empty
// pieces are dropped, so doubled slashes make no difference.
bool CategoryRules::isUserLibrary(std::string_view path) {
  std::vector<std::string_view> pieces;
  for (std::string_view rest = path; !rest.empty();) {
    const auto slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) pieces.push_back(piece);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  std::size_t start = 0;
  if (pieces.size() >= 3 && pieces[0] == "System" && pieces[1] == "Volumes" && pieces[2] == "Data") start = 3;
  // In "/System/Volumes/Data/Users/a/Library" there are 6 pieces and start is 3, leaving 3. The
  // count is tested first, which keeps the indexes in range; a deeper path such as
  // /Users/a/Library/Caches leaves 4 and fails.
  return pieces.size() - start == 3 && pieces[start] == "Users" && pieces[start + 2] == "Library";
}

// An empty or unknown extension is other, the same answer as a known type without a category. The
// extension must already be in lower case.
StorageCategory CategoryRules::category(std::string_view extension, const MimeDatabase& database) {
  if (extension.empty()) return StorageCategory::other;
  const auto type = database.typeForExtension(extension);
  if (!type) return StorageCategory::other;
  return database.category(*type);
}

StorageCategory CategoryRules::category(std::string_view extension) {
  return category(extension, MimeDatabase::system());
}

// A leading dot marks a hidden name, not an extension: ".bashrc" is other, while "photo.JPG" is
// looked up as "jpg". "name." gives an empty extension and also ends as other.
StorageCategory CategoryCache::category(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return StorageCategory::other;
  const std::string_view extension = fileName.substr(dot + 1);
  scratch_.assign(extension);
  for (char& c : scratch_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (auto it = byExtension_.find(std::string_view(scratch_)); it != byExtension_.end()) return it->second;
  ++lookups_;
  const StorageCategory found = CategoryRules::category(scratch_, *database_);
  // Extensions that map to other are stored too, so an unknown one is also looked up just once.
  byExtension_.emplace(scratch_, found);
  return found;
}

}  // namespace ombrelith::storage
