/*
 * Tells who made a program by the folder its path lies in, and finds the program paths of given
 * pids. The live class remembers answers by path together with a modification stamp, behind a
 * mutex shared with cachedPaths(). The simulated class uses the same folder rule without a cache
 * and gives fixed paths.
 */
#include "Projects/CodeSignatures.h"

#include <sys/stat.h>

#include <set>

namespace ombrelith::projects {

namespace {

// The folders of the system's own programs.
constexpr std::string_view systemProgramFolders[] = {"/usr/bin/", "/usr/sbin/", "/usr/lib/", "/usr/libexec/",
                                                     "/bin/",     "/sbin/",     "/lib/"};

// For an app bundle the time of its signature's resource list counts, else that of the path
// itself. A path that cannot be read has stamp 0, so its answer is renewed once the file appears
// with a real time.
std::int64_t signatureStamp(const std::string& path) {
  struct stat info {};
  if (path.ends_with(".app") && ::stat((path + "/Contents/_CodeSignature/CodeResources").c_str(), &info) == 0)
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
  if (::stat(path.c_str(), &info) == 0) return static_cast<std::int64_t>(info.st_mtim.tv_sec);
  return 0;
}

}  // namespace

// Compares the path as given, without following links. The folders end in a slash, so
// "/usr/bin/env" matches and "/usr/binary" does not.
core::Signer LiveCodeSignatures::signer(const std::string& path) {
  for (auto folder : systemProgramFolders)
    if (path.starts_with(folder)) return core::Signer::apple();
  // No signature to read on this system: nothing may be claimed about the maker.
  return core::Signer::unknown();
}

std::map<std::string, core::Signer> LiveCodeSignatures::signers(const std::vector<std::string>& paths) {
  std::map<std::string, core::Signer> result;
  std::lock_guard lock(mutex_);
  // The set drops repeated paths, so each is checked on disk once per call.
  for (const auto& path : std::set<std::string>(paths.begin(), paths.end())) {
    const std::int64_t stamp = signatureStamp(path);
    auto cached = cache_.find(path);
    // A changed stamp means the program was replaced, so the old answer is overwritten rather than
    // kept beside the new one.
    if (cached == cache_.end() || cached->second.first != stamp)
      cached = cache_.insert_or_assign(path, std::pair{stamp, signer(path)}).first;
    result.emplace(path, cached->second.second);
  }
  return result;
}

// Pids whose path cannot be read are missing from the result. The cache is not touched here, so no
// lock is taken.
std::map<std::int32_t, std::string> LiveCodeSignatures::executablePaths(const std::vector<std::int32_t>& pids) {
  std::map<std::int32_t, std::string> paths;
  for (auto pid : pids) {
    if (paths.contains(pid)) continue;
    if (auto path = inspector_.executablePath(pid)) paths.emplace(pid, std::move(*path));
  }
  return paths;
}

std::size_t LiveCodeSignatures::cachedPaths() const {
  std::lock_guard lock(mutex_);
  return cache_.size();
}

// The demonstration answers as this system does: its programs carry no
// signatures, so only the system's own are told apart.
core::Signer SimulatedCodeSignatures::sampleSigner(const std::string& path) {
  if (path.starts_with("/System/")) return core::Signer::apple();
  return LiveCodeSignatures::signer(path);
}

std::map<std::string, core::Signer> SimulatedCodeSignatures::signers(const std::vector<std::string>& paths) {
  std::map<std::string, core::Signer> result;
  for (const auto& path : paths) result.insert_or_assign(path, sampleSigner(path));
  return result;
}

std::map<std::int32_t, std::string> SimulatedCodeSignatures::executablePaths(const std::vector<std::int32_t>& pids) {
  std::map<std::int32_t, std::string> paths;
  // This path lies outside the system folders, so sampleSigner() answers unknown for it.
  for (auto pid : pids) paths.emplace(pid, "/usr/local/bin/node");
  return paths;
}

}  // namespace ombrelith::projects
