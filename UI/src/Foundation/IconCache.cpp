/*
 * Fetches icons on first request and keeps them by key, so that later requests skip the fetch.
 */
#include "UI/Foundation/IconCache.h"

#include "UI/Foundation/AppIcons.h"

namespace ombrelith::ui {

IconCache::IconCache(Fetch fetch) : fetch_(fetch ? std::move(fetch) : Fetch(&appIcon)) {}

IconCache& IconCache::shared() {
  static IconCache cache;
  return cache;
}

QIcon IconCache::icon(const std::string& key) {
  if (auto found = icons_.find(key); found != icons_.end()) return found->second;
  // Whatever the fetch gives is kept, so an empty icon isn't fetched again either.
  return icons_.emplace(key, fetch_(key)).first->second;
}

const QIcon& IconCache::executableIcon() {
  if (!executableIcon_) executableIcon_ = genericExecutableIcon();
  return *executableIcon_;
}

}  // namespace ombrelith::ui
