#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace ombrelith::core {

// Writes a file so that readers see either the old or the new contents, never
// a half-written one: a temporary file in the same folder, synced, then renamed,
// and the folder synced. The file gets exactly the mode given, whatever the
// umask: 0600 unless asked otherwise, as every file in our folders is private.
// Temporaries of the same file left by writers that died are removed.
std::expected<void, std::error_code> writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                                         mode_t mode = 0600);

// Reads a whole file; files larger than the limit are refused (EFBIG).
std::expected<std::string, std::error_code> readFile(const std::filesystem::path& file,
                                                     std::size_t limit = 64u << 20);

// Creates a folder and its missing parents, each new one with mode 0700.
std::error_code createPrivateDirectories(const std::filesystem::path& folder);

}  // namespace ombrelith::core
