#pragma once

// Small name and path helpers shared by the scan engine, the category rules,
// the project space and the demonstration data.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ombrelith::storage {

// The last component of a slash-separated path ("a/b/c" gives "c").
inline std::string lastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `text` is one of `list`, exactly.
inline bool isAny(std::string_view text, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace ombrelith::storage
