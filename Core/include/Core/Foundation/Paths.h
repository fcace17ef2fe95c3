#pragma once

// Where Ombrelith keeps its files, following the XDG base-directory rules:
// data in $XDG_DATA_HOME/Ombrelith (default ~/.local/share/Ombrelith),
// preferences in $XDG_CONFIG_HOME/Ombrelith, caches in $XDG_CACHE_HOME/Ombrelith,
// and the folder shared with the widgets in the data folder's "Group".

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrelith::core {

// Reads environment variables; tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;
const EnvironmentLookup& processEnvironment();

std::filesystem::path homeDirectory(const EnvironmentLookup& env = processEnvironment());
std::filesystem::path dataDirectory(const EnvironmentLookup& env = processEnvironment());
std::filesystem::path configDirectory(const EnvironmentLookup& env = processEnvironment());
std::filesystem::path cacheDirectory(const EnvironmentLookup& env = processEnvironment());
std::filesystem::path groupContainer(const EnvironmentLookup& env = processEnvironment());

// The user's download folder: XDG_DOWNLOAD_DIR from user-dirs.dirs in
// $XDG_CONFIG_HOME (default ~/.config), else ~/Downloads. It may not exist.
std::filesystem::path downloadsDirectory(const EnvironmentLookup& env = processEnvironment());
// The folder a user-dirs.dirs text names for `key` ("XDG_DOWNLOAD_DIR"):
// "$HOME/..." or an absolute path, in double quotes. Nothing for any other
// form, or for the home folder itself (which turns the folder off).
std::optional<std::filesystem::path> userDirectory(std::string_view text, std::string_view key,
                                                   const std::filesystem::path& home);

// The folder that holds the running program, when it can be found.
std::optional<std::filesystem::path> executableDirectory();

}  // namespace ombrelith::core
