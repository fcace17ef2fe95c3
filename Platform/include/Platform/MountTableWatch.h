#pragma once

// Telling when something is mounted or unmounted: the kernel marks the
// process's mount table (/proc/self/mounts) with a priority event whenever
// the table changes, and a poll for it clears the mark (proc(5)). The
// caller keeps the descriptor in its own poll or event loop.

#include <expected>
#include <filesystem>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::platform {

// The mount table opened for watching, or the errno of the failed open.
std::expected<core::UniqueFd, int> openMountTableWatch(const std::filesystem::path& table = "/proc/self/mounts");

// Waits up to `timeoutMilliseconds` for the table to change: true when it
// changed since the last look, false when the time ran out, the errno when
// the poll failed.
std::expected<bool, int> mountTableChanged(int fd, int timeoutMilliseconds);

}  // namespace ombrelith::platform
