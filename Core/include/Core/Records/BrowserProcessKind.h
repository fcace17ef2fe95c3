#pragma once

// Web browsers, and apps built on the same engines, run one main process and
// many helpers. These rules sort an app's processes into kinds (its web
// pages, extensions, graphics, network, plug-in and utility helpers) so the
// per-app breakdown can show how the app's load divides among them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::core {

enum class BrowserProcessKind { main, pages, extensions, gpu, network, plugins, utility };

// One row of an app's breakdown; identified by its kind.
struct BrowserProcessGroup {
  BrowserProcessKind kind = BrowserProcessKind::utility;
  std::int64_t count = 0;  // the app's processes of this kind
  double value = 0;        // the sum of their figures for the chosen metric

  BrowserProcessKind id() const { return kind; }

  friend bool operator==(const BrowserProcessGroup&, const BrowserProcessGroup&) = default;
};
OMBRELITH_RECORD(BrowserProcessGroup, kind, count, value);

struct BrowserProcessRules {
  BrowserProcessRules() = delete;

  // Whether a process must have its arguments read before it can be
  // classified (the engine's renderer and generic helpers); every other
  // process is classified from its name alone.
  static bool needsArguments(std::string_view name);

  // The kind of one process, from its name, its arguments (possibly empty)
  // and the app's main process name; absent when it is none of them.
  static std::optional<BrowserProcessKind> classify(std::string_view name, const std::vector<std::string>& arguments,
                                                    std::string_view appName);

  // The name the app's main process bears, among the names of its processes.
  static std::string mainName(const std::vector<std::string>& names, std::string_view appName);

  // The app's breakdown by kind, largest value first (ties in the kinds'
  // text order); absent for fewer than four processes, fewer than two kinds
  // or no web pages. Processes without arguments in the map are classified
  // with none; processes of no kind count as utility.
  static std::optional<std::vector<BrowserProcessGroup>> groups(
      const std::vector<ProcessSample>& samples, std::string_view appName, Metric metric,
      const std::unordered_map<std::int32_t, std::vector<std::string>>& arguments);

  // The bundle identifiers that mark an app as a web browser (exact match).
  static const std::unordered_set<std::string>& browserBundleIDs();
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::BrowserProcessKind> {
  using K = ombrelith::core::BrowserProcessKind;
  static constexpr std::array<std::pair<K, std::string_view>, 7> values{{{K::main, "main"},
                                                                         {K::pages, "pages"},
                                                                         {K::extensions, "extensions"},
                                                                         {K::gpu, "gpu"},
                                                                         {K::network, "network"},
                                                                         {K::plugins, "plugins"},
                                                                         {K::utility, "utility"}}};
};
