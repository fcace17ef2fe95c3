#pragma once

// Which category a folder or file of a scan belongs to. A folder gets one from
// its name, its path, the home folder and the category of the folder it lies
// in; a file takes its folder's category, else the one of its extension, which
// the shared MIME database decides (remembered per scan worker).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Storage/StorageRecords.h"

namespace ombrelith::storage {

// The freedesktop shared MIME database, reduced to what the categories need:
// the type of a file-name extension, and each type's parents.
class MimeDatabase {
 public:
  // Reads "globs2", "subclasses" and "aliases" of one database folder
  // (/usr/share/mime); missing files read as empty.
  static MimeDatabase load(const std::filesystem::path& folder);
  // The system's database, read once: $XDG_DATA_HOME/mime, then the
  // $XDG_DATA_DIRS folders (default /usr/local/share, /usr/share).
  static const MimeDatabase& system();

  // Parsers of the database's text files, also used by the fuzz targets.
  void addGlobs(std::string_view globs2);
  void addSubclasses(std::string_view subclasses);
  void addAliases(std::string_view aliases);

  // The type for a lower-cased extension ("jpg"), or none.
  std::optional<std::string> typeForExtension(std::string_view extension) const;
  // The type itself (its canonical name) and its ancestors, nearest first.
  std::vector<std::string> lineage(std::string_view type) const;

  // The category of a type: the type itself is judged first, then its
  // parents level by level, so a word-processor document that is also a zip
  // file counts as a document.
  StorageCategory category(std::string_view type) const;

 private:
  struct Glob {
    int weight = 0;
    std::string type;
  };
  std::unordered_map<std::string, Glob> byExtension_;
  std::unordered_map<std::string, std::vector<std::string>> parents_;
  std::unordered_map<std::string, std::string> aliases_;
};

struct CategoryRules {
  // A folder's own category, or none when its files decide.
  static std::optional<StorageCategory> folderCategory(std::string_view name, std::string_view path,
                                                       std::string_view home, std::optional<StorageCategory> context);
  // A lower-cased extension's category, from the system's MIME database.
  static StorageCategory category(std::string_view extension);
  static StorageCategory category(std::string_view extension, const MimeDatabase& database);
  // /Users/<name>/Library, also seen through /System/Volumes/Data.
  static bool isUserLibrary(std::string_view path);
};

// One scan worker's memory of extension categories; never shared.
class CategoryCache {
 public:
  explicit CategoryCache(const MimeDatabase& database = MimeDatabase::system()) : database_(&database) {}
  StorageCategory category(std::string_view fileName);
  std::size_t lookups() const { return lookups_; }  // how often the database was asked

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  const MimeDatabase* database_;
  std::unordered_map<std::string, StorageCategory, Hash, std::equal_to<>> byExtension_;
  std::size_t lookups_ = 0;
  std::string scratch_;
};

}  // namespace ombrelith::storage
