#pragma once

// Icons of apps, fetched from the file system once per key and kept for the
// run (fetching reads desktop files and the icon theme, too slow to repeat
// on every drawing). Keys are paths: for an identity, its icon key. The
// generic executable icon is fetched once and kept even when the cache is
// emptied. Interface thread only.

#include <QIcon>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace ombrelith::ui {

class IconCache {
 public:
  using Fetch = std::function<QIcon(const std::string& path)>;

  // Fetches with appIcon() unless told otherwise (tests count fetches).
  explicit IconCache(Fetch fetch = {});

  static IconCache& shared();

  QIcon icon(const std::string& key);
  const QIcon& executableIcon();
  void removeAll() { icons_.clear(); }

  std::size_t count() const { return icons_.size(); }

 private:
  Fetch fetch_;
  std::unordered_map<std::string, QIcon> icons_;
  std::optional<QIcon> executableIcon_;
};

}  // namespace ombrelith::ui
