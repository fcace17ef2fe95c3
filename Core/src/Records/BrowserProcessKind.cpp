#include "Core/Records/BrowserProcessKind.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/SortKey.h"

namespace ombrelith::core {

namespace {

constexpr std::string_view rendererSuffix = " Helper (Renderer)";
constexpr std::string_view helperSuffix = " Helper";

// Linux builds of Chromium, Electron apps and Firefox give their processes
// one name and say each one's role in its arguments: Chromium's "--type=",
// Firefox's "-contentproc" with the process type as the last argument.
std::optional<BrowserProcessKind> kindByArguments(const std::vector<std::string>& arguments) {
  using K = BrowserProcessKind;
  const auto holds = [&](std::string_view text) {
    return std::ranges::any_of(arguments, [&](const std::string& a) { return a.find(text) != std::string::npos; });
  };
  for (const auto& argument : arguments) {
    if (argument == "-contentproc") {
      const auto& type = arguments.back();
      if (type == "tab") return K::pages;
      if (type == "gpu") return K::gpu;
      if (type == "socket") return K::network;
      return K::utility;
    }
    if (!argument.starts_with("--type=")) continue;
    const std::string_view type = std::string_view(argument).substr(7);
    if (type == "renderer")
      return std::ranges::find(arguments, "--extension-process") != arguments.end() ? K::extensions : K::pages;
    if (type == "gpu-process") return K::gpu;
    if (type == "utility") return holds("network.mojom.NetworkService") ? K::network : K::utility;
    if (type == "ppapi" || type == "ppapi-broker") return K::plugins;
    return K::utility;
  }
  return std::nullopt;
}

}  // namespace

bool BrowserProcessRules::needsArguments(std::string_view name) {
  return name.ends_with(rendererSuffix) || name.ends_with(helperSuffix);
}

std::optional<BrowserProcessKind> BrowserProcessRules::classify(std::string_view name,
                                                                const std::vector<std::string>& arguments,
                                                                std::string_view appName) {
  using K = BrowserProcessKind;
  // WebKit's helpers, under their own names and as Safari shows them.
  if (name == "com.apple.WebKit.WebContent" || name == "Safari Web Content") return K::pages;
  if (name == "com.apple.WebKit.GPU" || name == "Safari Graphics and Media") return K::gpu;
  if (name == "com.apple.WebKit.Networking" || name == "Safari Networking") return K::network;
  if (auto kind = kindByArguments(arguments)) return kind;
  // Firefox on Linux names its child processes by role (the kernel keeps 15
  // bytes of a name, so "Isolated Web Content" may read "Isolated Web Co").
  if (name == "Web Content" || name == "Isolated Web Content" || name == "Isolated Web Co") return K::pages;
  if (name == "WebExtensions") return K::extensions;
  if (name == "Socket Process") return K::network;
  if (name == "GPU Process") return K::gpu;
  // Before the suffix rules: a main process may itself end in " Helper".
  if (name == appName) return K::main;
  // Chromium's helpers name their role in the suffix...
  if (name.ends_with(rendererSuffix)) {
    bool isExtension = std::ranges::find(arguments, "--extension-process") != arguments.end();
    return isExtension ? K::extensions : K::pages;
  }
  if (name.ends_with(" Helper (GPU)")) return K::gpu;
  if (name.ends_with(" Helper (Plugin)")) return K::plugins;
  if (!name.ends_with(helperSuffix)) return std::nullopt;
  // ...except the generic helper, whose role is only in its arguments.
  if (arguments.empty()) return K::utility;
  for (const auto& argument : arguments)
    if (argument.find("network.mojom.NetworkService") != std::string::npos) return K::network;
  return K::utility;
}

std::string BrowserProcessRules::mainName(const std::vector<std::string>& names, std::string_view appName) {
  auto isName = [&](std::string_view candidate) { return std::ranges::find(names, candidate) != names.end(); };
  if (isName(appName)) return std::string(appName);
  // Helpers are named after the main process: "Browser Helper (GPU)" belongs to "Browser".
  for (const auto& name : names) {
    auto at = name.find(helperSuffix);
    if (at == std::string::npos) continue;
    std::string_view prefix = std::string_view(name).substr(0, at);
    if (isName(prefix)) return std::string(prefix);
  }
  return std::string(appName);
}

std::optional<std::vector<BrowserProcessGroup>> BrowserProcessRules::groups(
    const std::vector<ProcessSample>& samples, std::string_view appName, Metric metric,
    const std::unordered_map<std::int32_t, std::vector<std::string>>& arguments) {
  if (samples.size() < 4) return std::nullopt;

  std::vector<std::string> names;
  names.reserve(samples.size());
  for (const auto& s : samples) names.push_back(s.name);
  const std::string main = mainName(names, appName);

  constexpr auto kinds = allCases<BrowserProcessKind>();
  std::array<BrowserProcessGroup, kinds.size()> rows{};
  for (std::size_t i = 0; i < kinds.size(); ++i) rows[i].kind = kinds[i];

  static const std::vector<std::string> none;
  for (const auto& s : samples) {
    auto found = arguments.find(s.pid);
    const auto& args = found != arguments.end() ? found->second : none;
    auto kind = classify(s.name, args, main).value_or(BrowserProcessKind::utility);
    auto& row = rows[static_cast<std::size_t>(kind)];
    row.count += 1;
    row.value += s.value(metric).value_or(0);
  }

  std::vector<BrowserProcessGroup> out;
  for (const auto& row : rows)
    if (row.count > 0) out.push_back(row);
  if (out.size() < 2 || rows[static_cast<std::size_t>(BrowserProcessKind::pages)].count == 0) return std::nullopt;

  std::ranges::sort(out, [&](const BrowserProcessGroup& a, const BrowserProcessGroup& b) {
    double ra = sortKey(a.value), rb = sortKey(b.value);
    if (ra != rb) return ra > rb;
    return toString(a.kind) < toString(b.kind);
  });
  return out;
}

const std::unordered_set<std::string>& BrowserProcessRules::browserBundleIDs() {
  static const std::unordered_set<std::string> ids{"com.apple.Safari",           "com.apple.SafariTechnologyPreview",
                                                   "com.google.Chrome",          "com.google.Chrome.canary",
                                                   "com.brave.Browser",          "com.microsoft.edgemac",
                                                   "company.thebrowser.Browser", "com.vivaldi.Vivaldi",
                                                   "com.operasoftware.Opera",    "org.chromium.Chromium",
                                                   "com.openai.atlas",           "ai.perplexity.comet",
                                                   // The same browsers' desktop ids on Linux, packaged and Flatpak.
                                                   "google-chrome", "google-chrome-beta", "chromium", "chromium-browser",
                                                   "firefox", "firefox-esr", "org.mozilla.firefox", "brave-browser",
                                                   "microsoft-edge", "com.microsoft.Edge", "vivaldi-stable", "opera"};
  return ids;
}

}  // namespace ombrelith::core
