/*
 * Builds the sources that tell a clean-up model what to search, what its rows say and which
 * folders it may move from. Each factory fills in texts and a tint, then stores closures that
 * capture the home folder and, where ages matter, a clock. Nothing is searched when a source is
 * made: the model calls the search on its runner and asks for the scope when a move begins. An
 * error from a search becomes the no-access page. Ticks set here are only starting values, and
 * fields for a kept original or kept app decide which checks a row meets before it moves.
 */
#include "UI/Pages/Storage/FileCleanupSources.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"
#include "Storage/DeveloperLens.h"
#include "Storage/DuplicateFiles.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/UninstallModel.h"

namespace ombrelith::ui::FileCleanupSources {

namespace {

// All in seconds, to match secondsBetween(): 30 × 86'400 = 2'592'000 and 90 × 86'400 = 7'776'000.
constexpr double oneDay = 86'400, thirtyDays = 2'592'000, ninetyDays = 7'776'000;

// Negative when the first date is the later one, so an item dated in the future never passes an
// age limit and starts unticked.
double secondsBetween(core::Date earlier, core::Date later) {
  return core::referenceSeconds(later) - core::referenceSeconds(earlier);
}

QDate cleanupDay(core::Date date) {
  // The sum turns reference seconds into Unix seconds: reference second 0 becomes 978'307'200, the
  // start of 2001 in UTC. The cast drops fractions, and the day is then taken in local time, so it
  // can differ from the UTC day.
  const auto unix = static_cast<qint64>(core::referenceSeconds(date) + 978'307'200.0);
  return QDateTime::fromSecsSinceEpoch(unix).date();
}

std::string abbreviatedDate(core::Date date) {
  return QLocale().toString(cleanupDay(date), QLocale::ShortFormat).toStdString();
}

// The month's name comes from the user's locale, but the order, month before year, is fixed by the
// pattern.
std::string monthAndYear(core::Date date) {
  return QLocale().toString(cleanupDay(date), QStringLiteral("MMMM yyyy")).toStdString();
}

std::string withTilde(const std::string& path, const std::string& home) {
  return core::Formatters::displayPath(path, home);
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "/a/b.txt" gives "/a". A file right under the root gives "/" instead of an empty string, and a
  // path without a slash comes back whole.
  return slash == std::string::npos ? path : (slash == 0 ? "/" : path.substr(0, slash));
}

// The colour is worked out for the colour scheme in force at the call, so a source keeps its tint
// if the scheme changes later.
QColor tint(SystemColor color) { return Tokens::Colors::system(color, desktopColorScheme()); }

// The sentences that point to macOS's privacy panes have no counterpart
// here: a folder is unreadable by its permissions, shown as they are.
FileCleanupSource base(std::string title, std::string intro, std::string symbol, QColor color, std::string empty,
                       std::string noAccess) {
  // Only texts and tint are set here. Each factory must add its own scope and search; the old-apps
  // one also adds a recheck.
  FileCleanupSource source;
  source.title = std::move(title);
  source.intro = std::move(intro);
  source.symbol = std::move(symbol);
  source.tint = std::move(color);
  source.emptyTitle = std::move(empty);
  source.noAccessTitle = std::move(noAccess);
  return source;
}

std::string kindLabel(storage::DownloadLeftover::Kind kind) {
  using K = storage::DownloadLeftover::Kind;
  switch (kind) {
    case K::diskImage:
      return uiText("Disk image");
    case K::installer:
      return uiText("Installer");
    case K::archive:
      return uiText("Archive");
    case K::unfinished:
      // Unfinished downloads leave the switch for the return below it, which also covers a value
      // outside the enum, so every path returns a label.
      break;
  }
  return uiText("Unfinished download");
}

}  // namespace

// Takes the time as an argument and does no searching itself, so the same input gives the same
// ticks.
std::vector<FileCleanupRow> downloadRows(const std::vector<storage::DownloadLeftover>& found, core::Date now) {
  std::vector<FileCleanupRow> rows;
  for (const auto& item : found) {
    const double age = secondsBetween(item.added, now);
    // Unfinished downloads are ticked after one day, the other kinds after thirty. At two days
    // old, a partial download starts ticked and a disk image doesn't. Both limits are strict:
    // exactly thirty days is not enough.
    const bool ticked = item.kind == storage::DownloadLeftover::Kind::unfinished ? age > oneDay : age > thirtyDays;
    // The fields go in by position: path, detail, size, starting tick, title, kept original, kept
    // app. An empty title makes the sheet show the file's name.
    rows.push_back({item.path, uiText("%@ · added %@", kindLabel(item.kind), abbreviatedDate(item.added)), item.size,
                    ticked, std::nullopt, std::nullopt, std::nullopt});
  }
  return rows;
}

std::vector<FileCleanupRow> duplicateRows(const std::vector<storage::DuplicateFile>& found, const std::string& home) {
  // The closing slash matters: without it, a folder such as "Downloads-old" beside Downloads would
  // match too and its copies would start ticked.
  const std::string downloadsPrefix = home + "/Downloads/";
  std::vector<FileCleanupRow> rows;
  // The size is what removing the copy would free. Passing the original as the file that stays
  // makes the model compare the two again just before the move, and a copy that no longer matches
  // is left alone.
  for (const auto& copy : found)
    rows.push_back({copy.path, uiText("Same as %@", withTilde(copy.original, home)), copy.reclaimable,
                    copy.path.starts_with(downloadsPrefix), std::nullopt, copy.original, std::nullopt});
  return rows;
}

FileCleanupSource downloads(std::string home, std::function<core::Date()> now) {
  auto source = base(uiText("Installers and Archives in Downloads"),
                     uiText("Disk images, installers and archives kept after installing, and downloads that never "
                            "finished. Only the top of the folder; apps are never listed. Ticked: added over 30 days "
                            "ago."),
                     "arrow.down.circle", tint(SystemColor::blue), uiText("No installers or archives in Downloads"),
                     uiText("Ombrelith can't read Downloads"));
  // Worked out when a move begins, not when the source is made. The model checks each path against
  // it before calling the trasher.
  source.scope = [home] { return storage::CleanupScope::downloads(home); };
  source.rows = [home, now]()
      -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    // Read once before the search, so all rows are judged against the same moment however long the
    // search takes.
    const auto at = now();
    auto found = storage::DownloadsLeftovers::find(storage::DownloadsLeftovers::folder(home));
    // Passing the error on is what separates an unreadable folder from an empty one: the first
    // shows the no-access page, the second the empty page.
    if (!found) return std::unexpected(found.error());
    return downloadRows(*found, at);
  };
  return source;
}

FileCleanupSource unopened(std::string home, std::function<core::Date()> now) {
  auto source = base(uiText("Downloads You Never Opened"),
                     uiText("Files at the top of Downloads that %@ has no record of being opened since they arrived, "
                            "a week ago or more. Installers, archives and apps are left out. Ticked: waiting over 90 "
                            "days.",
                            core::systemName()),
                     "arrow.down.circle", tint(SystemColor::blue), uiText("Everything in Downloads has been opened"),
                     uiText("Ombrelith can't read Downloads"));
  source.scope = [home] { return storage::CleanupScope::downloads(home); };
  source.rows = [home, now]()
      -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    // The same moment serves the search and the ticks, so the two can't disagree about an item's
    // age.
    const auto at = now();
    auto found = storage::UnopenedDownloads::find(storage::DownloadsLeftovers::folder(home), at);
    if (!found) return std::unexpected(found.error());
    std::vector<FileCleanupRow> rows;
    // This limit includes its edge: a file that arrived exactly ninety days ago starts ticked,
    // unlike the thirty-day limits in the other sources.
    for (const auto& item : *found)
      rows.push_back({item.path, uiText("Added %@, never opened", abbreviatedDate(item.added)), item.size,
                      secondsBetween(item.added, at) >= ninetyDays, std::nullopt, std::nullopt, std::nullopt});
    return rows;
  };
  return source;
}

FileCleanupSource mail(std::string home, std::function<core::Date()> now) {
  auto source = base(uiText("Mail Downloads"),
                     uiText("Copies of attachments Mail saved when you opened them. The messages keep their "
                            "attachments, and Mail saves a copy again when you open one. Ticked: saved over 30 days "
                            "ago."),
                     "envelope", tint(SystemColor::blue), uiText("No Mail downloads on this computer"),
                     uiText("Ombrelith can't read Mail's folder"));
  source.scope = [home] { return storage::CleanupScope::mailDownloads(home); };
  source.rows = [home, now]()
      -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    const auto at = now();
    // The search looks in the folder given by MailDownloads, while moves are held to the
    // mailDownloads scope; the two must agree, or rows would be listed that can't be moved.
    auto found = storage::MailDownloads::find(storage::MailDownloads::folder(home));
    if (!found) return std::unexpected(found.error());
    std::vector<FileCleanupRow> rows;
    for (const auto& item : *found)
      rows.push_back({item.path, uiText("Saved %@", abbreviatedDate(item.date)), item.size,
                      secondsBetween(item.date, at) > thirtyDays, std::nullopt, std::nullopt, std::nullopt});
    return rows;
  };
  return source;
}

// Takes no clock, because no age decides anything here: every item found starts ticked.
FileCleanupSource developer(std::string home) {
  auto source = base(uiText("Developer Caches"),
                     uiText("Build products and downloads that come back by themselves: package managers download "
                            "again. The next build or install is slower."),
                     "hammer", tint(SystemColor::orange), uiText("No developer caches on this computer"),
                     uiText("Ombrelith can't read your home folder"));
  source.scope = [home] { return storage::CleanupScope::developerCaches(home); };
  source.rows = [home]() -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    // This search returns a plain list without an error, so it can't lead to the no-access page;
    // finding nothing shows the empty page.
    auto items = storage::DeveloperLens::reclaimableItems(home);
    // Largest first. The stable sort keeps items of equal size in the order they were found, so
    // that order doesn't shuffle between reloads.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
    std::vector<FileCleanupRow> rows;
    // The item's own title is passed on, so the sheet shows it instead of the last part of the
    // path.
    for (const auto& item : items)
      rows.push_back({item.path, item.note, item.size, true, item.title, std::nullopt, std::nullopt});
    return rows;
  };
  return source;
}

FileCleanupSource screenshots(std::string home, std::function<core::Date()> now) {
  auto source =
      base(uiText("Screenshots and Screen Recordings"),
           uiText("Captures saved to your Pictures folder, its Screenshots folder, the Screencasts "
                  "folder in Videos and the Desktop. Only files named as the screenshot tools name them "
                  "(“Screenshot from …”, “Screenshot_…”, “Screencast from …”) are listed. Ticked: over 30 "
                  "days old."),
           "camera.viewfinder", tint(SystemColor::purple), uiText("No screenshots or screen recordings to clean up"),
           uiText("Ombrelith can't read your screenshot folder"));
  // The user's folders are looked up again here and in the search. If they change between the two,
  // a listed file can fall outside the new scope, and the model then refuses to move it and counts
  // a failure.
  source.scope = [home] {
    return storage::CleanupScope::screenCaptures(home, storage::ScreenCaptures::liveUserDirs(home));
  };
  source.rows = [home, now]()
      -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    const auto at = now();
    auto found = storage::ScreenCaptures::find(
        storage::ScreenCaptures::folders(home, storage::ScreenCaptures::liveUserDirs(home)));
    if (!found) return std::unexpected(found.error());
    std::vector<FileCleanupRow> rows;
    // The date serves both the label and the tick, so a capture shown as new isn't ticked.
    for (const auto& item : *found)
      rows.push_back({item.path,
                      uiText("%@ · %@", item.isRecording ? uiText("Screen recording") : uiText("Screenshot"),
                             abbreviatedDate(item.date)),
                      item.size, secondsBetween(item.date, at) > thirtyDays, std::nullopt, std::nullopt,
                      std::nullopt});
    return rows;
  };
  return source;
}

FileCleanupSource forgotten(std::string home, std::function<core::Date()> now) {
  auto source = base(uiText("Big Files You Forgot"),
                     uiText("Files of 100 MB or more in your home folder that nothing has opened, changed or added "
                            "in a year. Only files on this computer: never apps' own data, nothing inside a library "
                            "like Photos. Nothing is ticked; tick what you're sure about."),
                     "clock.arrow.circlepath", tint(SystemColor::indigo),
                     uiText("No big files sitting untouched for a year"), uiText("Ombrelith can't read your home folder"));
  source.scope = [home] { return storage::CleanupScope::homeFolders(home); };
  source.rows = [home, now]() -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    std::vector<FileCleanupRow> rows;
    // Every row starts unticked, since age alone doesn't show that a file is unwanted. The detail
    // names the month of last use and the folder, because the title shows only the file's name.
    for (const auto& item : storage::ForgottenFiles::find(home, now()))
      rows.push_back({item.path,
                      uiText("Last used %@ · %@", monthAndYear(item.lastTouched), withTilde(folderOf(item.path), home)),
                      item.size, false, std::nullopt, std::nullopt, std::nullopt});
    return rows;
  };
  return source;
}

FileCleanupSource duplicates(std::string home) {
  auto source = base(uiText("Duplicate Files"),
                     uiText("Exact copies of files of 1 MB or more in your own folders, compared byte for byte. One "
                            "of each stays; the rest are listed with the file they copy. Copies that share their "
                            "space with the original free nothing and aren't listed. Ticked: copies in Downloads."),
                     "doc.on.doc", tint(SystemColor::teal), uiText("No duplicate files in your folders"),
                     uiText("Ombrelith can't read your home folder"));
  // The scope covers the home folders as a whole, not just Downloads: copies elsewhere are listed
  // unticked, and the user may still tick them.
  source.scope = [home] { return storage::CleanupScope::homeFolders(home); };
  source.rows = [home]() -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    // The search wants a callback with two numbers; this one ignores them, so the sheet shows no
    // count while it runs.
    return duplicateRows(storage::DuplicateFiles::find(home, [](std::int64_t, std::int64_t) {}), home);
  };
  return source;
}

namespace {

// Builds a new environment at each call from the apps recorded so far, so an app added since the
// search counts in the recheck before a move.
storage::OldAppsEnvironment oldAppsEnvironment(const RecordedAppsBox& box, core::Date now) {
  std::vector<core::RecordedApp> recorded;
  // Walks a copy of the list, so the box's lock isn't held while the entries are converted to the
  // core's type.
  for (const auto& app : box.apps()) recorded.push_back({app.name, app.bundleID, app.isApp});
  // No registry of installed app bundles exists here: no copy is known
  // beyond the folders searched.
  return storage::OldAppsEnvironment::live(std::move(recorded), [](const std::string&) {
    return std::vector<std::filesystem::path>{};
  }, now);
}

}  // namespace

// Turns both findings into one list. A copy carries the path of the app that stays; a leftover
// carries none, and the recheck and the model tell them apart by that field alone.
std::vector<FileCleanupRow> oldAppRows(const std::vector<storage::OldAppCopy>& copies,
                                       const std::vector<storage::AppSupportLeftover>& leftovers,
                                       const std::string& home) {
  std::vector<FileCleanupRow> rows;
  for (const auto& copy : copies) {
    const auto keptFolder = withTilde(folderOf(copy.keptPath), home);
    // The wording depends on whether both versions are the same. An unknown kept version shows as
    // "?" instead of leaving a gap in the sentence.
    const auto why = copy.isSameVersion()
                         ? uiText("Second copy of the same version as the one in %@, which stays.", keptFolder)
                         : uiText("Older copy: the one in %@, version %@, stays.", keptFolder,
                                  copy.keptVersion.value_or("?"));
    // The title is the name with its version, such as "Editor 2.1", or the name alone if the
    // version is unknown. The kept path at the end also opens the way to the desktop fallback when
    // a move fails.
    rows.push_back({copy.path, withTilde(copy.path, home) + "\n" + why, copy.size, false,
                    copy.version ? copy.name + " " + *copy.version : copy.name, std::nullopt, copy.keptPath});
  }
  for (const auto& leftover : leftovers) {
    // The detail grows line by line: kind, folder and date first, then the reason for listing it,
    // then its contents if known. The sheet counts these line breaks to set the row's height.
    std::string detail = uiText("%@ in %@ · last changed %@", uninstallKindTitle(leftover.kind),
                                withTilde(folderOf(leftover.path), home), monthAndYear(leftover.lastChanged));
    // The match by name is tested first, so it decides the sentence even when an app name is also
    // present. Here the owner is shown as a name; in the two branches after it, as an ID.
    if (leftover.matchedByName)
      detail += "\n" + uiText("Named exactly like %@, an app Ombrelith saw run that's no longer installed. Found by "
                              "name: check it's that app's.",
                              leftover.owner);
    else if (leftover.appName)
      detail += "\n" + uiText("%@ used this ID (%@), and no app with it is installed now.", *leftover.appName,
                              leftover.owner);
    else
      detail += "\n" + uiText("An app with windows used this ID (%@), and none with it is installed now.", leftover.owner);
    if (!leftover.contents.empty())
      detail += "\n" + uiText("Files inside: %@. Among them: %@.", core::Formatters::number(leftover.fileCount, 0),
                              core::Formatters::andList(leftover.contents));
    // With no kept app set, the model never hands a leftover to the desktop fallback: if the move
    // to the Trash fails, it stays and is counted.
    rows.push_back({leftover.path, detail, leftover.size, false,
                    std::filesystem::path(leftover.path).filename().string(), std::nullopt, std::nullopt});
  }
  // Sorted only after both kinds are in, so copies and leftovers mix by size. Among equal sizes,
  // copies come before leftovers.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
  return rows;
}

FileCleanupSource oldApps(std::string home, std::shared_ptr<const RecordedAppsBox> recordedApps,
                          std::function<core::Date()> now) {
  auto source = base(uiText("Old App Versions and Leftovers"),
                     uiText("Second copies of apps, and support files of apps that are gone. Support files are listed "
                            "only if no installed app or running program claims them, nothing in them has changed for "
                            "six months, and there's a sign they were an app's. %@'s items and shared or sandbox "
                            "containers never are. Nothing is ticked; tick what you're sure about.",
                            core::systemName()),
                     "app.badge.checkmark.fill", tint(SystemColor::indigo),
                     uiText("No old app copies or leftovers found"), uiText("Ombrelith can't read your Library"));
  source.scope = [home] { return storage::OldApps::cleanupScope(home); };
  // The shared pointer is captured, so the box of recorded apps lives as long as the source or a
  // search still using it.
  source.rows = [home, recordedApps, now]()
      -> std::expected<std::vector<FileCleanupRow>, storage::ProtectedFolderError> {
    // One environment serves both searches, so copies and leftovers are judged by the same apps
    // and the same moment.
    const auto environment = oldAppsEnvironment(*recordedApps, now());
    return oldAppRows(storage::OldApps::oldCopies(environment), storage::OldApps::leftovers(environment), home);
  };
  // Called for each chosen row just before its move. The environment is rebuilt every time, which
  // costs more but notices an app recorded while earlier rows were being moved.
  source.stillValid = [recordedApps, now](const FileCleanupRow& row) {
    const auto environment = oldAppsEnvironment(*recordedApps, now());
    // A copy is checked together with the app that should stay; without one the row is a leftover
    // and gets the other test.
    if (row.keptApp) return storage::OldApps::isRemovableCopy(row.path, *row.keptApp, environment);
    return storage::OldApps::isLeftover(row.path, environment);
  };
  // Lets the model try its recycle step when moving an app copy fails, but not when the move is
  // refused.
  source.usesFinderForApps = true;
  return source;
}

}  // namespace ombrelith::ui::FileCleanupSources
