/*
 * Keeps one string catalog per locale name in a process-wide map, loading each under a lock the
 * first time that locale is asked for.
 */
#include "ReadoutsTexts.h"

#include <map>
#include <memory>
#include <mutex>

namespace ombrelith::readouts {

const core::StringsCatalog& readoutsStrings(std::string_view locale) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<core::StringsCatalog>, std::less<>> catalogs;
  // An empty locale becomes a name before the lookup, so it shares the catalog of that named
  // locale.
  const std::string name = locale.empty() ? core::currentLocaleName() : std::string(locale);
  std::lock_guard lock(mutex);
  auto it = catalogs.find(name);
  if (it == catalogs.end()) {
    const auto folders = core::StringsCatalog::searchFolders();
    it = catalogs
             .emplace(name,
                      std::make_unique<core::StringsCatalog>(core::StringsCatalog::load("Readouts", folders, name)))
             .first;
  }
  return *it->second;  // entries are never removed, so the reference stays valid
}

}  // namespace ombrelith::readouts
