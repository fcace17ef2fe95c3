#pragma once

// The kernel's own text files that a sampler reads at every tick (/proc/stat,
// /proc/meminfo, /proc/diskstats...). Each is kept open and read again from
// its start, which has the kernel write it afresh, rather than looked up by
// its path, opened and closed every time: the lookups were most of what
// reading the machine's figures cost. Only files on /proc are kept, where a
// path names the same file for the life of the process. A file on /sys may
// be renamed while open (a network interface's, whose old name a new
// interface may then take), and any other file (a test's fixture tree) may
// be replaced: those are read whole by their path each time, as
// core::readFile does.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace ombrelith::platform {

// The whole file, as core::readFile gives it: refused with EFBIG past the
// limit. A kept file that fails (its device went away) is opened again once.
// Kept per thread: the samplers each read theirs on one thread.
std::expected<std::string, std::error_code> readKernelFile(const std::filesystem::path& file,
                                                           std::size_t limit = 1u << 20);

}  // namespace ombrelith::platform
