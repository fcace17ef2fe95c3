// An extension's files as a Chromium browser leaves them: its manifest, the
// messages of its locale and its entry in the profile's preferences, given
// as the input's parts between form feeds, read by the rules the reader
// uses. An extension that is read has a name and the identifier it was
// asked for, and its permissions are unique.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Protections/BrowserExtensionReading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (int i = 0; i < 2; ++i) {
    const auto end = text.find('\f');
    if (end == std::string_view::npos) break;
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  parts.push_back(text);
  const std::string_view manifest = parts[0];
  const auto messages = parts.size() > 1 ? std::optional<std::string_view>(parts[1]) : std::nullopt;
  const auto settings = parts.size() > 2 ? std::optional<std::string_view>(parts[2]) : std::nullopt;
  const std::string identifier = "abcdefghijklmnopabcdefghijklmnop";
  auto extension = protections::BrowserExtensionReading::chromiumExtensionFromTexts(core::Browser::chrome, identifier,
                                                                                    manifest, messages, settings);
  if (!extension) return 0;
  if (extension->identifier != identifier || extension->name.empty()) std::abort();
  const std::set<std::string> unique(extension->permissions.begin(), extension->permissions.end());
  if (unique.size() != extension->permissions.size()) std::abort();
  (void)extension->access();
  return 0;
}
