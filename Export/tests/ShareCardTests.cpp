/*
 * Checks the names ShareCard gives its files, and how save finds a free name, writes the bytes and
 * reports a failure. Every save goes to a temporary folder passed in, so the user's Downloads
 * folder is not involved. Dates are built from local clock parts and the zone is given, so the
 * expected names can be written out in full.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>
#include <filesystem>

#include "Core/Foundation/LocalCalendar.h"
#include "Export/ShareCard.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::exporting {
namespace {

// Saving doesn't look at the content, so any bytes will do. The length counts \x89 as one byte.
const QByteArray cardBytes("\x89PNG fake card", 14);

core::Date at(std::string_view zone, int year, int month, int day, int hour, int minute, int second) {
  return core::LocalCalendar(zone).date(year, month, day, hour, minute, second);
}

TEST(ShareCardName, LocalDayAndTimeInAsciiDigits) {
  // Late in the evening in Los Angeles, already the next day in UTC.
  const auto evening = at("America/Los_Angeles", 2026, 9, 25, 19, 42, 10);
  EXPECT_EQ(ShareCard::fileName(evening, "America/Los_Angeles"), "Ombrelith 2026-09-25 at 19.42.10.png");
  EXPECT_EQ(ShareCard::fileName(evening, "UTC"), "Ombrelith 2026-09-26 at 02.42.10.png");
  // The user's locale (non-Latin digits, 12-hour clock) plays no part.
  const QLocale before;
  // The default locale belongs to the whole process, so it is put back below for the tests that
  // follow.
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  EXPECT_EQ(ShareCard::fileName(evening, "America/Los_Angeles"), "Ombrelith 2026-09-25 at 19.42.10.png");
  QLocale::setDefault(before);
}

TEST(ShareCardSave, NumbersTakenNamesAndNeverReplaces) {
  testing::TestFolder folder;
  const auto date = at("UTC", 2026, 9, 25, 19, 42, 10);
  // The same base name with another extension does not count as taken.
  folder.write("Ombrelith 2026-09-25 at 19.42.10.jpg", "other");
  auto first = ShareCard::save(cardBytes, date, folder.path(), "UTC");
  auto second = ShareCard::save(cardBytes, date, folder.path(), "UTC");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(first->filename(), "Ombrelith 2026-09-25 at 19.42.10.png");
  // Numbering starts at 2, as the plain name counts as the first.
  EXPECT_EQ(second->filename(), "Ombrelith 2026-09-25 at 19.42.10 2.png");
  EXPECT_EQ(testing::TestFolder::read(*second), cardBytes.toStdString());
  EXPECT_EQ(testing::TestFolder::read(folder / "Ombrelith 2026-09-25 at 19.42.10.jpg"), "other");
}

TEST(ShareCardSave, NoFreeNameAfterNineHundredNinetyNine) {
  testing::TestFolder folder;
  const auto date = at("UTC", 2026, 9, 25, 19, 42, 10);
  folder.write("Ombrelith 2026-09-25 at 19.42.10.png", "taken");
  // With the plain name above, these 998 files use up every name save tries.
  for (int n = 2; n <= 999; ++n)
    folder.write("Ombrelith 2026-09-25 at 19.42.10 " + std::to_string(n) + ".png", "taken");
  testing::LogCapture log("export", "export");
  auto saved = ShareCard::save(cardBytes, date, folder.path(), "UTC");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().error, ShareCardError::noFreeName);
  EXPECT_FALSE(std::filesystem::exists(folder / "Ombrelith 2026-09-25 at 19.42.10 1000.png"));
  // Still 999 files, so the failed save left nothing behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 999);
  EXPECT_EQ(log.count("No free share card name in "), 1u);
}

TEST(ShareCardSave, MissingFolderFailsAtOnceWithTheFileSystemError) {
  testing::TestFolder folder;
  // Only the default Downloads folder is created when missing. This error isn't "file exists", so
  // save stops at the first name instead of trying the others.
  auto saved = ShareCard::save(cardBytes, at("UTC", 2026, 1, 2, 3, 4, 5), folder / "gone", "UTC");
  ASSERT_FALSE(saved.has_value());
  // `error` is for the card's own failures; one from the system leaves it empty and comes in `io`.
  EXPECT_FALSE(saved.error().error.has_value());
  EXPECT_EQ(saved.error().io, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace ombrelith::exporting
