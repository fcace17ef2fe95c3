/*
 * Searches a folder for large files that were not used for long and for files with identical
 * contents. A parallel scan with a time limit supplies the paths, and tests on path and file facts
 * remove what lies in hidden, build, package or version-controlled folders. The duplicate search
 * then narrows in steps that grow in cost: equal size, equal first bytes, equal samples, equal
 * whole contents. In each identical set one file is chosen as the original and the others become
 * rows with the space they would free. Size groups are shared out among threads, and a pair can be
 * checked again later with areDuplicates.
 */
#include "Storage/DuplicateFiles.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "Core/Foundation/HeldFiles.h"
#include "Core/Foundation/UniqueFd.h"
#include "FinderFiles.h"
#include "Storage/BulkScanEngine.h"
#include "Storage/CleanupScope.h"
#include "Storage/FolderFinders.h"

namespace ombrelith::storage {

namespace ff = finderfiles;

namespace {

// Opens a file for reading without moving its access date, so that looking
// for duplicates does not make files look recently used; files of other
// owners refuse that flag and are opened plainly. The app's own history
// (when the search covers its folder) is never opened: closing a descriptor
// of it would drop the locks its database connection holds.
core::UniqueFd openWithoutTouching(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so a link is
  // not read in place of a file.
  core::UniqueFd fd = core::HeldFiles::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOATIME);
  if (!fd && errno == EPERM) fd = core::HeldFiles::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  return fd;
}

// Reads exactly `length` bytes at `offset`, or fails: an error and a file
// that ends early both give nothing.
bool readExactly(int fd, std::uint64_t offset, char* into, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    // pread may return less than asked, so the loop goes on from what it has. It leaves the
    // descriptor's own position alone, which lets callers read blocks in any order.
    const ssize_t n = ::pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Wraps one SHA-256 calculation. A failure in any step is remembered, so callers can feed blocks
// without checking and learn of it from finish, which then gives nothing. It is meant for one
// finish; the context is not started again.
class DigestContext {
 public:
  DigestContext() : context_(EVP_MD_CTX_new()) {
    ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  }
  void feed(const char* bytes, std::size_t length) {
    ok_ = ok_ && EVP_DigestUpdate(context_.get(), bytes, length) == 1;
  }
  std::optional<std::string> finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return std::nullopt;
    return DuplicateFiles::hexDigest(digest, length);
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  // Owned here and released through Free, also when a caller returns early on a read error.
  std::unique_ptr<EVP_MD_CTX, Free> context_;
  // Stays true only as long as each step so far has succeeded.
  bool ok_ = false;
};

// The first bytes of a file, up to the first sampled block's first page.
// Files whose first bytes differ cannot share a sample digest, so this
// cheap read spares the sampling of most files of one size.
constexpr std::size_t leadingBytes = 4096;

// Takes the size from the listing: a file of 10 listed bytes is read for 10, and one that has
// since become shorter than the bytes wanted gives nothing and so drops out of its group.
std::optional<std::string> leadingBytesOf(const std::string& path, std::uint64_t size) {
  auto fd = openWithoutTouching(path);
  if (!fd) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, leadingBytes)), '\0');
  if (!readExactly(fd.get(), 0, bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

using CandidateGroup = std::vector<DuplicateFiles::Candidate>;

// Groups this small are told apart by their bytes themselves, which is
// exact and cheaper than digests; larger ones by digests, so that no group
// needs more than a few buffers at a time.
constexpr std::size_t directCompareLimit = 16;

// Splits a group by a key read per member; members without a key join no
// group, and only groups of two or more are kept. Small groups compare their
// keys directly, larger ones through a hash table.
template <class KeyOf>
std::vector<CandidateGroup> splitDuplicateGroup(const CandidateGroup& group, KeyOf keyOf) {
  // A vector keeps the keys in the order they first appear, and members keep the order they came
  // in. Later steps therefore see the same order on each run over the same input.
  std::vector<std::pair<std::string, CandidateGroup>> byKey;
  std::unordered_map<std::string, std::size_t> index;
  const bool direct = group.size() <= directCompareLimit;
  for (const auto& member : group) {
    auto key = keyOf(member);
    if (!key) continue;
    // Either lookup leaves at equal to byKey.size() when the key is new: find_if by ending at end,
    // try_emplace by storing that very index. The test below then appends the entry.
    std::size_t at = byKey.size();
    if (direct) {
      auto same = std::find_if(byKey.begin(), byKey.end(), [&](const auto& entry) { return entry.first == *key; });
      at = static_cast<std::size_t>(same - byKey.begin());
    } else {
      // The table takes its own copy of the key, so moving the key into byKey afterwards does no
      // harm.
      at = index.try_emplace(*key, byKey.size()).first->second;
    }
    if (at == byKey.size()) byKey.emplace_back(std::move(*key), CandidateGroup{});
    byKey[at].second.push_back(member);
  }
  std::vector<CandidateGroup> kept;
  for (auto& [key, members] : byKey)
    if (members.size() >= 2) kept.push_back(std::move(members));
  return kept;
}

// The three sampled blocks (start, middle, end) as one text, or nothing
// when a read fails or comes up short.
std::optional<std::string> sampledBytesOf(const std::string& path) {
  auto fd = openWithoutTouching(path);
  if (!fd) return std::nullopt;
  struct stat s {};
  if (::fstat(fd.get(), &s) != 0 || s.st_size < 0) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(s.st_size);
  // The same three blocks as in sampleDigest. For a file shorter than one block the offsets are 0,
  // half the length and 0, and each read runs to the end: 10 bytes give 10 + 5 + 10. No offset
  // exceeds the length, so length - offset cannot wrap around.
  const std::uint64_t offsets[3] = {0, length / 2,
                                    length >= DuplicateFiles::sampleBlock ? length - DuplicateFiles::sampleBlock : 0};
  std::string bytes;
  for (const std::uint64_t offset : offsets) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(DuplicateFiles::sampleBlock, length - offset));
    const std::size_t at = bytes.size();
    bytes.resize(at + wanted);
    if (!readExactly(fd.get(), offset, bytes.data() + at, wanted)) return std::nullopt;
  }
  return bytes;
}

// Splits a small group into sets of identical contents, reading the members
// side by side chunk by chunk and stopping for a set as soon as it has one
// member left. A member whose read fails, or whose length differs from the
// group's, leaves.
std::vector<CandidateGroup> splitByIdenticalContents(const CandidateGroup& group) {
  // One open file of the group with its own chunk buffer. The member pointer refers into the
  // group, which must outlive the reader. Since each reader holds a descriptor and a buffer,
  // callers pass groups of at most directCompareLimit members.
  struct Reader {
    const DuplicateFiles::Candidate* member;
    core::UniqueFd fd;
    std::unique_ptr<char[]> buffer;
  };
  // All files that could be opened start in one set; each pass may split a set further, and sets
  // are never joined again.
  std::vector<std::vector<Reader>> sets(1);
  for (const auto& member : group)
    if (auto fd = openWithoutTouching(member.path))
      sets[0].push_back(
          Reader{&member, std::move(fd), std::make_unique_for_overwrite<char[]>(DuplicateFiles::fullChunk)});
  const std::uint64_t size = group.empty() ? 0 : group.front().size;
  // The bound includes size itself, which gives one more pass with nothing wanted. A file of two
  // and a half chunks is read in three passes, and the fourth only checks that it ends there.
  for (std::uint64_t offset = 0; offset <= size && !sets.empty();) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(DuplicateFiles::fullChunk, size - offset));
    std::vector<std::vector<Reader>> next;
    for (auto& set : sets) {
      std::vector<std::vector<Reader>> split;
      for (auto& reader : set) {
        if (wanted > 0 && !readExactly(reader.fd.get(), offset, reader.buffer.get(), wanted)) continue;
        // At the end every member must end too: one that grew is not the file that was grouped.
        char probe = 0;
        if (wanted == 0 && ::pread(reader.fd.get(), &probe, 1, static_cast<off_t>(size)) != 0) continue;
        // Comparing with the first reader of each new set is enough, as all readers in a set hold
        // equal bytes. In the last pass memcmp looks at zero bytes and finds them equal, so the
        // sets stay whole.
        auto same = std::find_if(split.begin(), split.end(), [&](const std::vector<Reader>& s) {
          return std::memcmp(s.front().buffer.get(), reader.buffer.get(), wanted) == 0;
        });
        if (same != split.end()) {
          same->push_back(std::move(reader));
        } else {
          split.emplace_back().push_back(std::move(reader));
        }
      }
      // A set left with a single member has no duplicate; dropping it here closes its file and
      // spares the rest of its reading.
      for (auto& s : split)
        if (s.size() >= 2) next.push_back(std::move(s));
    }
    sets = std::move(next);
    if (wanted == 0) break;
    offset += wanted;
  }
  std::vector<CandidateGroup> result;
  for (const auto& set : sets) {
    CandidateGroup members;
    for (const auto& reader : set) members.push_back(*reader.member);
    // Keep the group's own order, which the choice of the original reads.
    std::sort(members.begin(), members.end(), [&](const auto& a, const auto& b) {
      auto position = [&](const DuplicateFiles::Candidate& c) {
        return std::find(group.begin(), group.end(), c) - group.begin();
      };
      return position(a) < position(b);
    });
    result.push_back(std::move(members));
  }
  return result;
}

// Expects members of one size. Each step works only on what the step before could not tell apart,
// and files whose contents were found identical go to rows as one group.
std::vector<DuplicateFile> duplicateRowsOfSizeGroup(const CandidateGroup& group, const std::string& root) {
  std::vector<DuplicateFile> rows;
  auto leading = [](const auto& m) { return leadingBytesOf(m.path, m.size); };
  for (const auto& head : splitDuplicateGroup(group, leading)) {
    const bool small = head.size() <= directCompareLimit;
    // Small groups of files under two chunks are compared whole at once: the
    // samples would read a fifth of what settles the question anyway.
    if (small && head.front().size < 2 * DuplicateFiles::fullChunk) {
      for (const auto& whole : splitByIdenticalContents(head)) {
        auto more = DuplicateFiles::rows(whole, root);
        rows.insert(rows.end(), more.begin(), more.end());
      }
      continue;
    }
    // Up to the limit the sampled bytes themselves serve as the key; above it a digest does, so
    // that a large group does not hold three blocks per member in memory.
    auto sample = [small](const auto& m) {
      return small ? sampledBytesOf(m.path) : DuplicateFiles::sampleDigest(m.path);
    };
    for (const auto& sampled : splitDuplicateGroup(head, sample)) {
      const auto identical =
          sampled.size() <= directCompareLimit
              ? splitByIdenticalContents(sampled)
              : splitDuplicateGroup(sampled, [](const auto& m) { return DuplicateFiles::fullDigest(m.path, m.size); });
      for (const auto& whole : identical) {
        auto more = DuplicateFiles::rows(whole, root);
        rows.insert(rows.end(), more.begin(), more.end());
      }
    }
  }
  return rows;
}

// Gives "/a" for "/a/b" and "/" for "/a". The root folder gives itself, so loops that climb with
// it need their own end.
std::string parentOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(slash == 0 ? std::string_view("/") : path.substr(0, slash));
}

// Empty pieces are dropped, so "a//b/" gives "a" and "b".
std::vector<std::string> piecesOf(std::string_view text) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    const auto slash = text.find('/');
    if (auto piece = text.substr(0, slash); !piece.empty()) pieces.emplace_back(piece);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  }
  return pieces;
}

// The folders between a file and the root, nearest first; the root itself
// is never among them.
template <class Test>
bool anyFolderBetween(std::string_view path, std::string_view root, Test test) {
  // Climbs until the folder is no longer than the root: for "/home/u/a/b/f" under "/home/u" it
  // tests "/home/u/a/b" and "/home/u/a", then stops. Both searches call isVisible first, which has
  // settled that the path lies below the root.
  for (std::string folder = parentOf(path); folder.size() > root.size() && folder.starts_with(root);
       folder = parentOf(folder))
    if (test(folder)) return true;
  return false;
}

}  // namespace

std::vector<std::string> LargeFileSearch::operator()(const std::string& home) const {
  // The steady clock is used so that setting the system time cannot lengthen or cut the limit.
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  const std::string top = CleanupScope::standardized(home);
  const std::string library = (top == "/" ? top : top + "/") + "Library";
  StorageScanOptions options;
  options.home = top;
  // A floor of zero is raised to one.
  options.fileNodeThreshold = std::max<std::uint64_t>(floor, 1);
  options.workers = workers > 0 ? workers : StorageScanOptions::defaultWorkers();
  // What the path tests would refuse anyway is not walked at all: the
  // Library folder, hidden folders, build and dependency folders, packages.
  options.skipFolder = [&](std::string_view name, std::string_view path) {
    // Library is compared by its whole path, so only the one directly in home is skipped; a folder
    // of that name further down is walked. These tests spare work, and the path tests of both
    // searches still run on the results.
    return name.starts_with('.') || path == library || ForgottenFiles::buildFolderNames().contains(std::string(name)) ||
           isPackageFolder(std::string(path));
  };
  // The second function is the stop signal, which turns true once the deadline has passed.
  BulkScanEngine engine(
      top, options, [](const StorageScanProgress&) {},
      [deadline] { return std::chrono::steady_clock::now() >= deadline; });
  auto scan = engine.run();
  std::vector<std::string> paths;
  // A run that yields no scan gives an empty list, which the caller cannot tell from a folder
  // without large files.
  if (!scan) return paths;
  StorageNode::visit(scan->root, [&](const NodeRef& node) {
    if (node->kind == StorageNode::Kind::file) paths.push_back(node->path);
    return node->isDirectory();
  });
  return paths;
}

// ---- Forgotten files ----------------------------------------------------

const std::set<std::string>& ForgottenFiles::buildFolderNames() {
  // Read in two places: the walk skips these folders, and isInBuildFolder refuses files below
  // them. The names must match exactly, including case.
  static const std::set<std::string> names{"node_modules", "build", "DerivedData", "target", "Pods",
                                           "vendor",       "venv",  "dist",        "out",    "Carthage"};
  return names;
}

std::vector<ForgottenFiles::Candidate> ForgottenFiles::candidates(const std::string& home, const Search& search) {
  // The conditional produces a temporary, and binding it to this reference keeps it alive until
  // the function ends.
  const Search& walk = search ? search : Search(LargeFileSearch{minimumSize});
  std::vector<Candidate> found;
  for (auto& path : walk(home)) {
    // The facts are read before the path is moved into the candidate. A file without facts still
    // becomes a candidate with empty dates; evaluate sorts it out.
    auto facts = ff::factsOf(path);
    // The last access stands in for the last use; the creation date, where
    // the file system keeps one, for the arrival.
    found.push_back(
        Candidate{std::move(path), facts ? facts->accessed : std::nullopt, facts ? facts->created : std::nullopt});
  }
  return found;
}

// Missing dates are passed over, and only when all three are missing is there no result. A file
// opened long ago but modified last week therefore counts as touched last week.
std::optional<core::Date> ForgottenFiles::lastTouched(const std::optional<core::Date>& opened,
                                                      const std::optional<core::Date>& modified,
                                                      const std::optional<core::Date>& added) {
  std::optional<core::Date> latest;
  for (const auto* date : {&opened, &modified, &added})
    if (*date && (!latest || **date > *latest)) latest = **date;
  return latest;
}

// The limit is inclusive: a file touched exactly minimumAge ago is forgotten.
bool ForgottenFiles::isForgotten(core::Date lastTouched, core::Date now) {
  return core::referenceSeconds(now) - core::referenceSeconds(lastTouched) >= minimumAge;
}

// Tests run from cheap to costly: the path's text, then the file's facts, then the folders above
// it, where the working copy test asks the disk once for each folder. A file that fails any of
// them gives nothing.
std::optional<ForgottenFile> ForgottenFiles::evaluate(const Candidate& candidate, const std::string& home,
                                                      core::Date now) {
  if (!isVisible(candidate.path, home)) return std::nullopt;
  // Size and modification date are read anew here, so a file that vanished or changed since the
  // walk is judged as it is now. The allocation counts, not the length, so a sparse file qualifies
  // only by the space it occupies.
  auto facts = ff::factsOf(candidate.path);
  if (!facts || !facts->isRegular || facts->allocated < minimumSize) return std::nullopt;
  auto touched = lastTouched(candidate.opened, facts->modified, candidate.added);
  // Without any date there is no ground to call a file forgotten, so it is left out.
  if (!touched || !isForgotten(*touched, now)) return std::nullopt;
  if (isInBuildFolder(candidate.path, home) || isInsidePackage(candidate.path, home)) return std::nullopt;
  if (isInWorkingCopy(candidate.path, home)) return std::nullopt;
  return ForgottenFile{candidate.path, facts->allocated, *touched};
}

std::vector<ForgottenFile> ForgottenFiles::find(const std::string& home, core::Date now, const Search& search) {
  // The path tests compare the root as text and cut it off by its length, so it must be in
  // standard form.
  const std::string h = CleanupScope::standardized(home);
  std::vector<ForgottenFile> found;
  for (const auto& candidate : candidates(h, search))
    if (auto file = evaluate(candidate, h, now)) found.push_back(std::move(*file));
  std::stable_sort(found.begin(), found.end(),
                   [](const ForgottenFile& a, const ForgottenFile& b) { return a.size > b.size; });
  return found;
}

// True for a path below the root with no hidden part at any depth, the file's own name included.
// Under "/home/u", "/home/u/Library/x" and "/home/u/a/.b/x" are refused, while
// "/home/u/a/Library/x" passes because Library counts only as the first piece.
bool ForgottenFiles::isVisible(std::string_view path, std::string_view root) {
  const std::string base = CleanupScope::standardized(root);
  const std::string prefix = base == "/" ? base : base + "/";
  if (!path.starts_with(prefix)) return false;
  // The path is not standardized here, so ".." is refused outright: with it, text that starts with
  // the prefix could still lead out of the root.
  for (const auto& piece : piecesOf(path))
    if (piece == "..") return false;
  const auto pieces = piecesOf(path.substr(prefix.size()));
  if (pieces.empty() || pieces.front() == "Library") return false;
  return std::none_of(pieces.begin(), pieces.end(), [](const std::string& p) { return p.starts_with('.'); });
}

// Only folders below the root count. With the root "/srv/build", the file "/srv/build/a/f" is not
// in a build folder, but "/srv/build/dist/f" is.
bool ForgottenFiles::isInBuildFolder(std::string_view path, std::string_view root) {
  // substr throws when its start lies past the end, so a path shorter than the root is answered
  // first.
  if (path.size() < root.size()) return false;
  auto pieces = piecesOf(path.substr(root.size()));
  if (!pieces.empty()) pieces.pop_back();  // the file's own name never counts
  const auto& names = buildFolderNames();
  return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return names.contains(p); });
}

// The root itself is not tested, so a search started inside a package still finds its files.
bool ForgottenFiles::isInsidePackage(std::string_view path, std::string_view root) {
  return anyFolderBetween(path, root, [](const std::string& folder) { return isPackageFolder(folder); });
}

// Any entry named .git counts, whether folder or file, because linked work trees and submodules
// have a plain file there.
bool ForgottenFiles::isInWorkingCopy(std::string_view path, std::string_view root) {
  return anyFolderBetween(path, root, [](const std::string& folder) { return ff::exists(folder + "/.git"); });
}

// ---- Duplicate files ----------------------------------------------------

std::string DuplicateFiles::hexDigest(const unsigned char* digest, std::size_t length) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0xa3 becomes "a3".
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 0xf];
  }
  return text;
}

// Uses lstat, so a symbolic link is seen as a link and gives nothing, just like a folder or a
// missing file.
std::optional<DuplicateFiles::FileInfo> DuplicateFiles::fileInfo(const std::string& path) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
  return FileInfo{s.st_dev, static_cast<std::uint64_t>(s.st_ino),
                  s.st_size < 0 ? 0 : static_cast<std::uint64_t>(s.st_size)};
}

// Equal digests mean only that the samples agree, and the bytes between the blocks can still
// differ. Callers must compare whole contents before they treat two files as duplicates.
std::optional<std::string> DuplicateFiles::sampleDigest(const std::string& path) {
  auto fd = openWithoutTouching(path);
  if (!fd) return std::nullopt;
  struct stat s {};
  if (::fstat(fd.get(), &s) != 0 || s.st_size < 0) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(s.st_size);
  const std::uint64_t offsets[3] = {0, length / 2, length >= sampleBlock ? length - sampleBlock : 0};
  auto block = std::make_unique_for_overwrite<char[]>(sampleBlock);
  DigestContext digest;
  for (const std::uint64_t offset : offsets) {
    // A file shorter than a block is read up to its end from each offset; an empty file reads
    // nothing and gets the digest of no bytes.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sampleBlock, length - offset));
    if (!readExactly(fd.get(), offset, block.get(), wanted)) return std::nullopt;
    digest.feed(block.get(), wanted);
  }
  return digest.finish();
}

// Reads the file to its end in chunks, so memory use does not grow with its size. Without an
// expected size, any length is accepted.
std::optional<std::string> DuplicateFiles::fullDigest(const std::string& path,
                                                      std::optional<std::uint64_t> expectedSize) {
  auto fd = openWithoutTouching(path);
  if (!fd) return std::nullopt;
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  auto chunk = std::make_unique_for_overwrite<char[]>(fullChunk);
  DigestContext digest;
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.get(), fullChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    digest.feed(chunk.get(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
  // A file that changed length since it was listed is not the file that
  // was grouped: no digest.
  if (expectedSize && total != *expectedSize) return std::nullopt;
  return digest.finish();
}

// Adds up the extents that no other file shares, as the kernel reports them; this is the space
// that goes free when the file does. Gives nothing when the file cannot be opened or the file
// system does not answer the request, and rows then falls back on the listed size.
std::optional<std::uint64_t> DuplicateFiles::privateSize(const std::string& path) {
  const core::UniqueFd fd = core::HeldFiles::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (!fd) return std::nullopt;
  constexpr std::size_t batch = 128;
  // The extents follow directly after the header, so both live in one buffer. Elements of 64 bits
  // give it the alignment the structures need, and the extra one makes up for the division
  // rounding down.
  std::vector<std::uint64_t> storage((sizeof(fiemap) + batch * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
  auto* map = reinterpret_cast<fiemap*>(storage.data());
  std::uint64_t total = 0;
  for (std::uint64_t start = 0;;) {
    // The kernel writes its answer into the same buffer, so header and extents are cleared before
    // each request.
    std::fill(storage.begin(), storage.end(), 0);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_extent_count = batch;
    if (::ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0) return std::nullopt;
    // No extents means nothing is stored from here on, as with an empty file.
    if (map->fm_mapped_extents == 0) break;
    bool last = false;
    for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map->fm_extents[i];
      if (!(extent.fe_flags & FIEMAP_EXTENT_SHARED)) total += extent.fe_length;
      last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
    }
    const fiemap_extent& final = map->fm_extents[map->fm_mapped_extents - 1];
    // Stops at the extent marked as last, and also when the answer brought no progress, which
    // would otherwise repeat the same request without end.
    if (last || final.fe_logical + final.fe_length <= start) break;
    // The next request begins where the last extent ended, so a file of 300 extents takes three
    // rounds of 128, 128 and 44.
    start = final.fe_logical + final.fe_length;
  }
  return total;
}

// Keeps visible regular files of at least minimumSize. Length is the measure here, not allocation,
// because files with equal contents share their length but may occupy different amounts of space.
std::vector<DuplicateFiles::Candidate> DuplicateFiles::candidates(const std::string& root, const Search& search) {
  const Search& walk = search ? search : Search(LargeFileSearch{minimumSize});
  std::vector<Candidate> found;
  // The folder tests depend on the folders above a file alone: asked once per folder.
  std::unordered_map<std::string, bool> excludedFolders;
  for (const auto& path : walk(root)) {
    if (!ForgottenFiles::isVisible(path, root)) continue;
    auto facts = ff::factsOf(path);
    if (!facts || !facts->isRegular || facts->length < minimumSize) continue;
    const std::string folder = parentOf(path);
    // try_emplace tells whether the folder is new; only then are the three tests run, and later
    // files of that folder reuse the verdict.
    auto [verdict, fresh] = excludedFolders.try_emplace(folder, false);
    if (fresh)
      verdict->second = ForgottenFiles::isInBuildFolder(path, root) || ForgottenFiles::isInsidePackage(path, root) ||
                        ForgottenFiles::isInWorkingCopy(path, root);
    if (verdict->second) continue;
    found.push_back(Candidate{path, facts->length, facts->created.value_or(cleanupDistantPast),
                              facts->modified.value_or(cleanupDistantPast),
                              FileIdentity{static_cast<std::int32_t>(facts->device), facts->inode}});
  }
  return found;
}

// Two hard links are one file, and removing either frees nothing, so only the first path of each
// identity is kept. Candidates without an identity are all kept, as nothing shows them to be the
// same.
std::vector<DuplicateFiles::Candidate> DuplicateFiles::distinctFiles(const std::vector<Candidate>& all) {
  std::vector<Candidate> kept;
  std::unordered_set<FileIdentity> seen;
  for (const auto& c : all)
    if (!c.file || seen.insert(*c.file).second) kept.push_back(c);
  return kept;
}

// Files of different lengths cannot be equal, so this step needs no reading. Sizes 5, 7, 5, 9, 7
// give a group for 5 and one for 7, and the 9 drops out.
std::vector<std::vector<DuplicateFiles::Candidate>> DuplicateFiles::sizeGroups(const std::vector<Candidate>& all) {
  std::unordered_map<std::uint64_t, std::vector<Candidate>> bySize;
  // The hash table has no dependable order, so the sizes are noted as they first appear and the
  // groups follow that order.
  std::vector<std::uint64_t> order;
  for (const auto& c : all) {
    auto [it, fresh] = bySize.try_emplace(c.size);
    if (fresh) order.push_back(c.size);
    it->second.push_back(c);
  }
  std::vector<std::vector<Candidate>> groups;
  for (auto size : order)
    if (auto& members = bySize[size]; members.size() >= 2) groups.push_back(std::move(members));
  return groups;
}

// Picks the file to keep by four rules, each used only when those before it tie: outside
// Downloads, created earlier, shorter path, path first in text order. A copy in Documents thus
// wins over an older one in Downloads. As paths differ, the choice does not depend on the order of
// the group.
std::optional<DuplicateFiles::Candidate> DuplicateFiles::original(const std::vector<Candidate>& group,
                                                                  const std::string& root) {
  if (group.empty()) return std::nullopt;
  const std::string downloads = (root == "/" ? root : root + "/") + "Downloads/";
  const Candidate* best = &group.front();
  for (std::size_t i = 1; i < group.size(); ++i) {
    const Candidate& member = group[i];
    const bool memberInside = member.path.starts_with(downloads);
    const bool bestInside = best->path.starts_with(downloads);
    if (memberInside != bestInside) {
      if (!memberInside) best = &member;
      continue;
    }
    if (member.created != best->created) {
      if (member.created < best->created) best = &member;
    } else if (member.path.size() != best->path.size()) {
      if (member.path.size() < best->path.size()) best = &member;
    } else if (member.path < best->path) {
      best = &member;
    }
  }
  return *best;
}

// Yields a row for each member but the original, so a group of three gives at most two and one
// copy always remains. All members must already be known to be identical.
std::vector<DuplicateFile> DuplicateFiles::rows(const std::vector<Candidate>& group, const std::string& root) {
  auto kept = original(group, root);
  if (!kept) return {};
  std::vector<DuplicateFile> rows;
  for (const auto& member : group) {
    if (member == *kept) continue;
    // Only blocks of the copy's own come free. When that amount cannot be found out, the full size
    // is used instead.
    const std::uint64_t freed = privateSize(member.path).value_or(member.size);
    if (freed == 0) continue;  // shares every block with another file
    rows.push_back(DuplicateFile{member.path, kept->path, freed, member.modified});
  }
  return rows;
}

// The result lists the largest gain first. Progress counts files in size groups, not all files
// found, and a search without any such group returns without a progress call.
std::vector<DuplicateFile> DuplicateFiles::find(const std::string& rootPath, const Progress& progress,
                                                const Search& search, int workers) {
  const std::string root = CleanupScope::standardized(rootPath);
  // Links are merged before grouping by size; otherwise two names of one file would form a group
  // and be reported as duplicates.
  const auto groups = sizeGroups(distinctFiles(candidates(root, search)));
  if (groups.empty()) return {};
  std::int64_t total = 0;
  for (const auto& g : groups) total += static_cast<std::int64_t>(g.size());

  // Sized in full before the threads start, so each worker writes only the slot of the group it
  // took and needs no lock for it.
  std::vector<std::vector<DuplicateFile>> perGroup(groups.size());
  std::atomic<std::size_t> next{0};
  std::mutex progressLock;
  std::int64_t handled = 0;
  auto work = [&] {
    // Fetching and raising the counter is one atomic step, so no two workers get the same group. A
    // worker ends when its number is past the last group.
    for (std::size_t i = next++; i < groups.size(); i = next++) {
      perGroup[i] = duplicateRowsOfSizeGroup(groups[i], root);
      // Guards the count and the callback together: progress is called by one thread at a time
      // with a rising count. It may run on any worker's thread, and while it runs the others wait
      // here once they finish a group.
      std::lock_guard lock(progressLock);
      handled += static_cast<std::int64_t>(groups[i].size());
      if (progress) progress(handled, total);
    }
  };
  const auto threads = static_cast<std::size_t>(std::clamp(workers, 1, 64));
  {
    std::vector<std::jthread> pool;
    // The calling thread works too, so one fewer is started: with 3 groups and 8 workers, two
    // threads join the caller. A single worker starts none.
    for (std::size_t t = 1; t < std::min(threads, groups.size()); ++t) pool.emplace_back(work);
    work();
  }
  std::vector<DuplicateFile> result;
  // The block above ends by joining the threads, so all slots are filled. They are read in group
  // order, and with the stable sort the result does not depend on which thread finished first.
  for (auto& rows : perGroup) result.insert(result.end(), rows.begin(), rows.end());
  std::stable_sort(result.begin(), result.end(),
                   [](const DuplicateFile& a, const DuplicateFile& b) { return a.reclaimable > b.reclaimable; });
  return result;
}

// Reads both files as they are now and relies on nothing from the earlier search. The cheap tests
// come first, and any file that cannot be opened or read makes the answer false. Two separate
// empty files count as duplicates.
bool DuplicateFiles::areDuplicates(const std::string& a, const std::string& b) {
  if (a == b) return false;
  auto first = fileInfo(a);
  auto second = fileInfo(b);
  if (!first || !second) return false;
  // Two paths to the same inode are one file, so removing one would not leave a second copy
  // behind.
  if (first->device == second->device && first->inode == second->inode) return false;
  if (first->size != second->size) return false;
  auto sampleA = sampleDigest(a);
  if (!sampleA) return false;
  auto sampleB = sampleDigest(b);
  if (!sampleB || *sampleA != *sampleB) return false;
  // The samples leave most of a large file unread; a copy edited since the
  // search must not go to the Trash as a duplicate, so the whole contents
  // are compared before saying yes.
  auto fa = openWithoutTouching(a);
  // The descriptors stay open to the end, so the comparison and the final probe look at the same
  // two files even if a path is replaced meanwhile.
  auto fb = openWithoutTouching(b);
  if (!fa || !fb) return false;
  auto bufferA = std::make_unique_for_overwrite<char[]>(fullChunk);
  auto bufferB = std::make_unique_for_overwrite<char[]>(fullChunk);
  for (std::uint64_t offset = 0; offset < first->size;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(fullChunk, first->size - offset));
    if (!readExactly(fa.get(), offset, bufferA.get(), wanted) || !readExactly(fb.get(), offset, bufferB.get(), wanted))
      return false;
    if (std::memcmp(bufferA.get(), bufferB.get(), wanted) != 0) return false;
    offset += wanted;
  }
  // Both must end there too: a file that grew meanwhile is not the same.
  char probe = 0;
  // A read at the old length returns 0 only at the end of the file; a further byte gives 1 and an
  // error gives -1, and both make the answer false.
  return ::pread(fa.get(), &probe, 1, static_cast<off_t>(first->size)) == 0 &&
         ::pread(fb.get(), &probe, 1, static_cast<off_t>(first->size)) == 0;
}

}  // namespace ombrelith::storage
