#pragma once

// Finished share images saved as files, by default in the user's Downloads
// folder, under a name shaped like a screenshot's:
// "Ombrelith 2026-09-25 at 19.42.10.png". A file is never replaced: a taken
// name gets " 2" up to " 999" before its extension. Each file is created
// only when no file of its name exists (O_CREAT | O_EXCL), so two saves in
// the same second, from here or elsewhere, never overwrite each other.

#include <QByteArray>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "Core/Foundation/Date.h"

namespace ombrelith::exporting {

enum class ShareCardError {
  noDownloadsDirectory,  // the user has no Downloads folder
  noFreeName,            // the name and its forms " 2" ... " 999" are all taken
};

// Why a save failed: one of the errors above, or the file system's error
// for the first write that failed otherwise (a missing folder, no
// permission, a full disk).
struct ShareCardFailure {
  std::optional<ShareCardError> error;
  std::error_code io;
  std::string describe() const;
};

struct ShareCard {
  ShareCard() = delete;

  static constexpr int highestNumber = 999;

  // "Ombrelith <yyyy-MM-dd> at <HH.mm.ss>.png" in ASCII digits and the
  // Gregorian calendar, at the date's local time in the zone (IANA name).
  static std::string fileName(core::Date date, std::string_view timeZoneID);

  // The user's Downloads folder (XDG_DOWNLOAD_DIR).
  static std::expected<std::filesystem::path, ShareCardFailure> downloadsDirectory();

  // Writes the bytes into the folder (Downloads, made when missing, when
  // none), named by the date in the zone (the system's when empty); the
  // written file's path.
  static std::expected<std::filesystem::path, ShareCardFailure> save(
      const QByteArray& png, core::Date date, const std::optional<std::filesystem::path>& directory = std::nullopt,
      std::string_view timeZoneID = {});
};

}  // namespace ombrelith::exporting
