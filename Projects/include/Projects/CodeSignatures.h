#pragma once

// Who made the programs that run. Linux executables carry no signatures: a
// program in one of the system's own folders is part of the operating
// system (the `apple` case of Signer, the system's own programs, which texts
// name by the system's name), and every other program is `unknown`.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Core/Privacy/CodeSigner.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {

class CodeSignatureSource {
 public:
  virtual ~CodeSignatureSource() = default;
  // One signer per distinct path.
  virtual std::map<std::string, core::Signer> signers(const std::vector<std::string>& paths) = 0;
  // The executable of each pid that has a readable one; the first path of a
  // pid listed twice stays.
  virtual std::map<std::int32_t, std::string> executablePaths(const std::vector<std::int32_t>& pids) = 0;
};

class LiveCodeSignatures final : public CodeSignatureSource {
 public:
  explicit LiveCodeSignatures(ProcessInspector inspector = ProcessInspector::live())
      : inspector_(std::move(inspector)) {}

  std::map<std::string, core::Signer> signers(const std::vector<std::string>& paths) override;
  std::map<std::int32_t, std::string> executablePaths(const std::vector<std::int32_t>& pids) override;

  // Read afresh, without the cache.
  static core::Signer signer(const std::string& path);
  std::size_t cachedPaths() const;

 private:
  ProcessInspector inspector_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::int64_t, core::Signer>> cache_;  // path -> (modified seconds, signer)
};

class SimulatedCodeSignatures final : public CodeSignatureSource {
 public:
  std::map<std::string, core::Signer> signers(const std::vector<std::string>& paths) override;
  std::map<std::int32_t, std::string> executablePaths(const std::vector<std::int32_t>& pids) override;
  static core::Signer sampleSigner(const std::string& path);
};

}  // namespace ombrelith::projects
