#pragma once

// The clean-ups that run on the storage module's finders: what each says,
// the only folders it may move things from, the finder that lists its rows
// and which rows start ticked.

#include <memory>
#include <string>

#include "Core/Foundation/Date.h"
#include "Storage/DuplicateFiles.h"
#include "Storage/OldApps.h"
#include "UI/Pages/Storage/FileCleanupModel.h"

namespace ombrelith::ui::FileCleanupSources {

// Each takes the home folder and the clock that dates a load.
FileCleanupSource downloads(std::string home, std::function<core::Date()> now);
FileCleanupSource unopened(std::string home, std::function<core::Date()> now);
FileCleanupSource mail(std::string home, std::function<core::Date()> now);
FileCleanupSource developer(std::string home);
FileCleanupSource screenshots(std::string home, std::function<core::Date()> now);
FileCleanupSource forgotten(std::string home, std::function<core::Date()> now);
FileCleanupSource duplicates(std::string home);
// Second copies of apps and what removed apps left behind; the box holds
// the apps the history recorded and is read at every load and re-check.
FileCleanupSource oldApps(std::string home, std::shared_ptr<const RecordedAppsBox> recordedApps,
                          std::function<core::Date()> now);

// The rows of each finder's results, as the sources build them (the tests'
// fixtures feed these directly).
std::vector<FileCleanupRow> downloadRows(const std::vector<storage::DownloadLeftover>& found, core::Date now);
std::vector<FileCleanupRow> duplicateRows(const std::vector<storage::DuplicateFile>& found, const std::string& home);
std::vector<FileCleanupRow> oldAppRows(const std::vector<storage::OldAppCopy>& copies,
                                       const std::vector<storage::AppSupportLeftover>& leftovers,
                                       const std::string& home);

}  // namespace ombrelith::ui::FileCleanupSources
