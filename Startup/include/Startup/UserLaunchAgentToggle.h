#pragma once

// Switching the user's own launch agents off and on: the property list moves
// into a folder beside the LaunchAgents folder and back. Nothing is deleted
// or rewritten, and a file already at the destination is never replaced.

#include <expected>
#include <filesystem>
#include <string>

#include "Startup/StartupItem.h"

namespace ombrelith::startup {

struct ToggleError {
  enum class Kind { notInFolder, alreadyExists, moveFailed, unavailable };
  Kind kind = Kind::moveFailed;
  std::string text;  // the file or item name, or the system's description
  std::string describe() const;
  friend bool operator==(const ToggleError&, const ToggleError&) = default;
};

class StartupItemToggling {
 public:
  virtual ~StartupItemToggling() = default;
  virtual std::expected<void, ToggleError> disable(const StartupItem& item) const = 0;
  virtual std::expected<void, ToggleError> enable(const StartupItem& item) const = 0;
};

class UserLaunchAgentToggle final : public StartupItemToggling {
 public:
  static constexpr std::string_view disabledFolderName = "LaunchAgents (Disabled by Ombrelith)";

  UserLaunchAgentToggle();  // <home>/Library/LaunchAgents
  explicit UserLaunchAgentToggle(const std::filesystem::path& agentsDirectory);

  const std::filesystem::path& agentsDirectory() const { return agents_; }
  std::filesystem::path disabledDirectory() const;

  std::expected<std::filesystem::path, ToggleError> disable(const std::filesystem::path& plist) const;
  std::expected<std::filesystem::path, ToggleError> enable(const std::filesystem::path& plist) const;

  std::expected<void, ToggleError> disable(const StartupItem& item) const override;
  std::expected<void, ToggleError> enable(const StartupItem& item) const override;

 private:
  std::filesystem::path agents_;
};

// Moves `file`, which must lie directly in `from`, to the same name in `to`,
// creating `to` (not its parents) when missing. The move never replaces a
// file at the destination, even one that appears while it runs.
std::expected<std::filesystem::path, ToggleError> moveStartupFile(const std::filesystem::path& file,
                                                                  const std::filesystem::path& from,
                                                                  const std::filesystem::path& to,
                                                                  std::string_view requiredExtension);

}  // namespace ombrelith::startup
