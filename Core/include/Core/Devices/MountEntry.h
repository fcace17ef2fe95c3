#pragma once

// One mounted file system as the mount table reports it, and a drive's
// capacity and free space. The drive rules pick their drives out of the same
// list of mount entries.

#include <cstdint>
#include <functional>
#include <string>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// Never stored or exchanged, so it has no encoded form.
struct MountEntry {
  std::string path;        // the mount point
  std::string fileSystem;  // the file-system type name as the kernel reports it
  std::string source;      // a device node for local disks, server and share for network ones
  bool isLocal = false;
  bool isBrowsable = false;
  std::uint64_t totalBytes = 0;      // block size × total blocks
  std::uint64_t availableBytes = 0;  // block size × blocks available to an unprivileged user

  friend bool operator==(const MountEntry&, const MountEntry&) = default;
};
OMBRELITH_RECORD(MountEntry, path, fileSystem, source, isLocal, isBrowsable, totalBytes, availableBytes);

struct DriveSpace {
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;

  friend bool operator==(const DriveSpace&, const DriveSpace&) = default;
};
OMBRELITH_RECORD(DriveSpace, totalBytes, availableBytes);

OMBRELITH_JSON_CODING(DriveSpace);

}  // namespace ombrelith::core
