#pragma once

// The rules that build the list of external drives: which mounts are
// candidates, which NVMe report belongs to a drive, what health a drive has,
// and how the drives connected now merge with the remembered ones. Also the
// remembered-drives file itself.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Core/Devices/DriveHealth.h"
#include "Core/Devices/ExternalDrive.h"
#include "Core/Devices/MountEntry.h"

namespace ombrelith::core {

struct ExternalDrives {
  ExternalDrives() = delete;

  // How many remembered drives the list keeps after the connected ones.
  static constexpr std::int64_t rememberedLimit = 40;
  // Percent of rated life used from which a drive counts as wearing.
  static constexpr std::int64_t wearingFromPercentUsed = 80;
  // The NVMe critical-warning bits that mean the drive is failing (bits 0-4).
  static constexpr std::int64_t failingWarningBits = 0x1f;
  // The remembered drives, a JSON array of ExternalDrive, in the data folder.
  static constexpr std::string_view fileName = "external-drives.json";

  // Local, browsable mounts under one of the folders where the system mounts
  // plugged-in drives ("/Volumes/" by default; on Linux "/media/<user>/" and
  // "/run/media/<user>/") whose source is a "/dev/" node, in input order.
  // Each prefix ends with "/", so the folder itself is never a candidate.
  static std::vector<MountEntry> candidates(const std::vector<MountEntry>& mounts,
                                            const std::vector<std::string>& prefixes = {"/Volumes/"});

  // The one external report of the drive's model, and only while exactly one
  // mounted external drive has that model: two identical drives get none.
  static std::optional<DriveHealth> report(const std::optional<std::string>& model,
                                           const std::vector<DriveHealth>& reports,
                                           const std::vector<std::optional<std::string>>& mountedModels);

  struct HealthReading {
    ExternalDrive::Health health = ExternalDrive::Health::notReported;
    std::optional<std::int64_t> percentUsed;
    friend bool operator==(const HealthReading&, const HealthReading&) = default;
  };
  // From the NVMe report when there is one, else from the SMART status text.
  static HealthReading health(const std::optional<std::string>& smartStatus, const std::optional<DriveHealth>& report);

  // Connected drives by name, then the remembered drives not connected now
  // (marked disconnected), most recently seen first, at most `limit` of them
  // unless more drives are connected: connected drives are never cut.
  static std::vector<ExternalDrive> merged(const std::vector<ExternalDrive>& remembered,
                                           const std::vector<ExternalDrive>& connected, std::int64_t limit);

  // ---- The remembered-drives file ------------------------------------------

  // The drives of the file's text. An element that does not decode is skipped
  // (and logged) so that one damaged entry does not cost every other one; a
  // text that is no JSON array gives no drives.
  static std::vector<ExternalDrive> decodeRemembered(std::string_view text);
  static std::string encodeRemembered(const std::vector<ExternalDrive>& drives);

  // Reads the file; a missing or unreadable file gives no drives.
  static std::vector<ExternalDrive> loadRemembered(const std::filesystem::path& file);

  // What reading the file found: no file, a list (possibly missing the
  // elements that did not decode), or a file that could not be read or holds
  // no JSON list at all.
  struct RememberedRead {
    enum class State { missing, read, unreadable };
    State state = State::missing;
    std::vector<ExternalDrive> drives;
  };
  static RememberedRead readRemembered(const std::filesystem::path& file);

  // Renames an unreadable file beside itself as "<name>.unreadable-<seconds
  // since 1970>" so that the next save does not destroy what it held; the
  // new name, or the error when it could not be moved.
  static std::expected<std::filesystem::path, std::error_code> moveAside(const std::filesystem::path& file, Date now);
  // Replaces the file atomically, so a crash leaves the old list or the new.
  static std::expected<void, std::error_code> saveRemembered(const std::filesystem::path& file,
                                                             const std::vector<ExternalDrive>& drives);
};

}  // namespace ombrelith::core
