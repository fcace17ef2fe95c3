#pragma once

// Mounted network shares with their server, kind and whether they still
// answer; the NFS client's call counters; and the source through which the
// storage page gets external drives, network drives and NFS counters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Devices/ExternalDrive.h"
#include "Core/Devices/MountEntry.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct NetworkDrive {
  enum class Kind { smb, nfs, afp, webdav, other };

  // The share answered; its space as just read.
  struct Responding {
    DriveSpace space;
    friend bool operator==(const Responding&, const Responding&) = default;
  };
  // The share did not answer in time; the space known from before, if any.
  struct NotResponding {
    std::optional<DriveSpace> lastKnown;
    friend bool operator==(const NotResponding&, const NotResponding&) = default;
  };
  using Status = std::variant<Responding, NotResponding>;

  std::string path;                   // the mount point; identifies the drive
  std::string name;                   // the mount point's last component
  std::optional<std::string> server;  // the server's host
  Kind kind = Kind::other;
  Status status;

  const std::string& id() const { return path; }

  // "smbfs", "nfs", "afpfs" and "webdav" in any letter case; anything else is other.
  static Kind kindOf(std::string_view fileSystem);
  // "SMB", "NFS", "AFP" and "WebDAV" in every language; other reads "Network", localized.
  static std::string title(Kind kind);

  friend bool operator==(const NetworkDrive&, const NetworkDrive&) = default;
};
OMBRELITH_RECORD(NetworkDrive::Responding, space);
OMBRELITH_RECORD(NetworkDrive::NotResponding, lastKnown);
OMBRELITH_RECORD(NetworkDrive, path, name, server, kind, status);

struct NetworkDrives {
  NetworkDrives() = delete;

  // The mounts that are network drives (not local, browsable, not "autofs"),
  // in input order.
  static std::vector<MountEntry> mounts(const std::vector<MountEntry>& entries);

  // The host of a mount source ("//user@host/share", "smb://u;a=b@host/x",
  // "host:/export"), percent escapes decoded; nothing when none is left.
  static std::optional<std::string> server(std::string_view source);
};

// NFS client read and write calls counted since the counters began.
struct NFSCounters {
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;

  struct Rate {
    double reads = 0;  // calls per second
    double writes = 0;
    friend bool operator==(const Rate&, const Rate&) = default;
  };

  // The sums of the "NFSv3 RPC Counts" and "NFSv4 Operation Counts" objects'
  // "Read" and "Write" under "Client Info" of the statistics tool's JSON.
  // An object contributes only with both as whole numbers that fit 64 bits;
  // nothing when neither contributes or the sums would not fit.
  static std::optional<NFSCounters> parse(std::string_view json);

  // The same sums from the kernel's NFS client table (/proc/net/rpc/nfs):
  // the "proc3" line's READ and WRITE calls (the 7th and 8th counts) and the
  // "proc4" line's (the 2nd and 3rd). A line contributes only when it holds
  // both as whole numbers; nothing when neither does or a sum would not fit.
  static std::optional<NFSCounters> parseKernelTable(std::string_view text);

  // Calls per second between two readings; nothing when `seconds` is not
  // above 0 or a counter went down (the counters were reset).
  static std::optional<Rate> rate(const NFSCounters& from, const NFSCounters& to, double seconds);

  friend bool operator==(const NFSCounters&, const NFSCounters&) = default;
};
OMBRELITH_RECORD(NFSCounters, reads, writes);

// The mounted-drive reader, or its simulated stand-in. Every call blocks
// until answered; none fails.
class MountedDriveSource {
 public:
  virtual ~MountedDriveSource() = default;
  // The connected and remembered external drives, merged.
  virtual std::vector<ExternalDrive> externalDrives() = 0;
  // Drops every remembered drive with this id and saves the list.
  virtual void forget(const std::string& id) = 0;
  // The network shares, by name; a share that does not answer in time is
  // reported as not responding.
  virtual std::vector<NetworkDrive> networkDrives() = 0;
  // Nothing when no network mount is NFS, or the statistics cannot be read.
  virtual std::optional<NFSCounters> nfsCounters() = 0;
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::NetworkDrive::Kind> {
  using K = ombrelith::core::NetworkDrive::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 5> values{
      {{K::smb, "smb"}, {K::nfs, "nfs"}, {K::afp, "afp"}, {K::webdav, "webdav"}, {K::other, "other"}}};
};
