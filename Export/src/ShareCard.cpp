#include "Export/ShareCard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Core/Foundation/UniqueFd.h"
#include "ExportText.h"

namespace ombrelith::exporting {

namespace {

auto shareCardLog() { return core::logger("export", "export"); }

// Writes every byte; the first real error otherwise.
std::error_code shareCardWriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    if (written == 0) return std::make_error_code(std::errc::io_error);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

}  // namespace

std::string ShareCardFailure::describe() const {
  if (error == ShareCardError::noDownloadsDirectory) return "There is no Downloads folder.";
  if (error == ShareCardError::noFreeName) return "Every share card name is taken.";
  return io.message();
}

std::string ShareCard::fileName(core::Date date, std::string_view timeZoneID) {
  const core::LocalCalendar calendar(timeZoneID);
  const core::DateParts parts = calendar.parts(date);
  char time[16];
  std::snprintf(time, sizeof time, "%02d.%02d.%02d", parts.hour % 100, parts.minute % 100, parts.second % 100);
  // The extension stays outside the translation.
  return exportText("Ombrelith %@ at %@", core::Formatters::localDay(date, calendar.timeZoneID()), std::string(time)) +
         ".png";
}

std::expected<std::filesystem::path, ShareCardFailure> ShareCard::downloadsDirectory() {
  // The same folder every download of ours goes to; none without a home.
  auto folder = core::downloadsDirectory();
  if (folder.empty()) return std::unexpected(ShareCardFailure{ShareCardError::noDownloadsDirectory, {}});
  return folder;
}

std::expected<std::filesystem::path, ShareCardFailure> ShareCard::save(
    const QByteArray& png, core::Date date, const std::optional<std::filesystem::path>& directory,
    std::string_view timeZoneID) {
  std::filesystem::path folder;
  if (directory) {
    folder = *directory;
  } else {
    auto downloads = downloadsDirectory();
    if (!downloads) return std::unexpected(downloads.error());
    folder = *downloads;
    // A new account may have no Downloads folder yet: it is made, as any
    // download would make it. A folder the caller names must exist.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
  }
  const std::string zone = timeZoneID.empty() ? core::LocalCalendar::current().timeZoneID() : std::string(timeZoneID);
  std::string base = fileName(date, zone);
  base.erase(base.size() - std::string_view(".png").size());

  for (int n = 1; n <= highestNumber; ++n) {
    const std::string candidate = n == 1 ? base : base + " " + std::to_string(n);
    const auto file = folder / (candidate + ".png");
    // A share image is an ordinary download: readable as the umask allows.
    core::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) {
      if (errno == EEXIST) continue;
      return std::unexpected(ShareCardFailure{std::nullopt, {errno, std::generic_category()}});
    }
    if (auto error = shareCardWriteAll(fd.get(), png.constData(), static_cast<std::size_t>(png.size()))) {
      // A half-written image is no share card: it goes, and the name is free again.
      fd.reset();
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      return std::unexpected(ShareCardFailure{std::nullopt, error});
    }
    if (::close(fd.release()) != 0 && errno != EINTR) {
      const std::error_code error(errno, std::generic_category());
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      return std::unexpected(ShareCardFailure{std::nullopt, error});
    }
    shareCardLog()->info("Saved share card to {}", file.string());
    return file;
  }
  shareCardLog()->error("No free share card name in {}", folder.string());
  return std::unexpected(ShareCardFailure{ShareCardError::noFreeName, {}});
}

}  // namespace ombrelith::exporting
