#pragma once

// Two finders over the whole home folder: big files nothing has used,
// changed or added for a year, and files whose contents are identical.
//
// Their candidates come from a walk of the home folder with the storage scan
// engine, which keeps only files whose allocated size reaches the finder's
// floor and stops at a time limit. Each candidate then passes cheap path tests that keep
// out hidden items, build and dependency folders, package contents and
// working copies under version control. Both finders only read.
//
// Identical contents are established in stages of rising cost: equal size,
// equal leading bytes, an equal digest of three sampled blocks, and an equal
// digest of the whole file. A read that fails or comes up short gives no
// digest, so a file that cannot be read whole is never anybody's duplicate.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::storage {

// The regular files below a home folder whose allocated size is at least
// `floor`, found by the scan engine, which does not enter the Library folder,
// hidden folders, build and dependency folders or packages. A walk that
// passes the time limit finds nothing.
struct LargeFileSearch {
  std::uint64_t floor = 0;
  std::chrono::seconds timeLimit{60};
  int workers = 0;  // 0: one per processor
  std::vector<std::string> operator()(const std::string& home) const;
};

struct ForgottenFile {
  std::string path;
  std::uint64_t size = 0;  // allocated
  core::Date lastTouched;
  friend bool operator==(const ForgottenFile&, const ForgottenFile&) = default;
  const std::string& id() const { return path; }
};
OMBRELITH_RECORD(ForgottenFile, path, size, lastTouched);

struct ForgottenFiles {
  static constexpr std::uint64_t minimumSize = 100'000'000;
  static constexpr double minimumAge = 31'536'000;  // seconds: 365 days
  static const std::set<std::string>& buildFolderNames();

  struct Candidate {
    std::string path;
    std::optional<core::Date> opened;  // last access
    std::optional<core::Date> added;   // creation, where the file system keeps it
    friend bool operator==(const Candidate&, const Candidate&) = default;
  };

  using Search = std::function<std::vector<std::string>(const std::string& home)>;
  static std::vector<ForgottenFile> find(const std::string& home, core::Date now, const Search& search = {});
  static std::vector<Candidate> candidates(const std::string& home, const Search& search = {});
  static std::optional<ForgottenFile> evaluate(const Candidate& candidate, const std::string& home, core::Date now);
  // The latest date present (the first of equal ones), or none.
  static std::optional<core::Date> lastTouched(const std::optional<core::Date>& opened,
                                               const std::optional<core::Date>& modified,
                                               const std::optional<core::Date>& added);
  static bool isForgotten(core::Date lastTouched, core::Date now);

  // The path tests, each for a file's path below a root folder.
  static bool isVisible(std::string_view path, std::string_view root);
  static bool isInBuildFolder(std::string_view path, std::string_view root);
  static bool isInsidePackage(std::string_view path, std::string_view root);
  static bool isInWorkingCopy(std::string_view path, std::string_view root);
};
OMBRELITH_RECORD(ForgottenFiles::Candidate, path, opened, added);

struct DuplicateFile {
  std::string path;      // the copy that may go
  std::string original;  // the copy that stays
  std::uint64_t reclaimable = 0;
  core::Date modified;
  friend bool operator==(const DuplicateFile&, const DuplicateFile&) = default;
  const std::string& id() const { return path; }
};
OMBRELITH_RECORD(DuplicateFile, path, original, reclaimable, modified);

struct DuplicateFiles {
  static constexpr std::uint64_t minimumSize = 1'000'000;
  static constexpr std::size_t sampleBlock = 65'536;
  static constexpr std::size_t fullChunk = 1'048'576;

  struct FileIdentity {
    std::int32_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  };
  struct Candidate {
    std::string path;
    std::uint64_t size = 0;  // length
    core::Date created;
    core::Date modified;
    std::optional<FileIdentity> file;
    friend bool operator==(const Candidate&, const Candidate&) = default;
  };
  struct FileInfo {
    dev_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
  };

  // Told (members of the size groups handled so far, members of all size
  // groups) once per size group, from whichever thread finished it; calls
  // never overlap.
  using Progress = std::function<void(std::int64_t handled, std::int64_t total)>;
  using Search = std::function<std::vector<std::string>(const std::string& root)>;

  // Largest `reclaimable` first. Size groups are worked on by up to
  // `workers` threads at once.
  static std::vector<DuplicateFile> find(const std::string& root, const Progress& progress, const Search& search = {},
                                         int workers = 4);
  // The pairwise check before a copy goes to the Trash: two different
  // regular files of equal size with equal contents, compared byte for
  // byte now, so a copy changed since the search no longer passes.
  static bool areDuplicates(const std::string& a, const std::string& b);

  static std::vector<Candidate> candidates(const std::string& root, const Search& search = {});
  static std::vector<Candidate> distinctFiles(const std::vector<Candidate>& candidates);
  static std::vector<std::vector<Candidate>> sizeGroups(const std::vector<Candidate>& candidates);
  // 64 lower-case hex digits of SHA-256, or nothing when the file cannot be
  // opened or any of its reads fails or comes up short.
  static std::optional<std::string> sampleDigest(const std::string& path);
  static std::optional<std::string> fullDigest(const std::string& path, std::optional<std::uint64_t> expectedSize = {});
  static std::optional<FileInfo> fileInfo(const std::string& path);
  static std::optional<Candidate> original(const std::vector<Candidate>& group, const std::string& root);
  static std::vector<DuplicateFile> rows(const std::vector<Candidate>& group, const std::string& root);
  // The bytes that deleting the file would free: its extents that share
  // blocks with no other file. Nothing when the file system cannot tell.
  static std::optional<std::uint64_t> privateSize(const std::string& path);
  static std::string hexDigest(const unsigned char* digest, std::size_t length);
};
OMBRELITH_RECORD(DuplicateFiles::FileIdentity, device, inode);
OMBRELITH_RECORD(DuplicateFiles::Candidate, path, size, created, modified, file);

}  // namespace ombrelith::storage
