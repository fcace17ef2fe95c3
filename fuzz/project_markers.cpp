// A project's marker files as ProjectMarkers reads them. The first two bytes
// choose which marker names the root folder lists (and whether a subfolder
// lists them instead); the rest is the text of every file that is read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/ProjectMarkers.h"

namespace {

using namespace ombrelith::core;

// Marker names, in groups of which one is picked by each selector bit.
const std::vector<std::vector<std::string>> groups{
    {"package.json", ".nvmrc", ".node-version"},
    {"Cargo.toml", "rust-toolchain", "rust-toolchain.toml"},
    {"go.mod", ".go-version"},
    {"Package.swift", ".swift-version", "App.xcodeproj"},
    {"pyproject.toml", "Pipfile", "runtime.txt", ".python-version", "requirements.txt"},
    {"Gemfile", ".ruby-version"},
    {"pom.xml", ".sdkmanrc", ".java-version", "build.gradle"},
    {"mix.exs", "pubspec.yaml", "build.zig", ".zig-version", "composer.json", ".php-version"},
    {".tool-versions", ".mise.toml", "mise.toml"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned choice = data[0] | (data[1] << 8);
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  MarkerFolder root{"", {}}, below{"apps/web", {}};
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (choice & (1u << g)) (choice & 0x8000 ? below : root).names.insert(groups[g].begin(), groups[g].end());
  std::vector<MarkerFolder> folders{root, below};

  std::size_t calls = 0;
  const auto result = ProjectMarkers::inspect(folders, [&](const std::string& path) -> std::optional<std::string> {
    ++calls;
    // Only files of a listed name (or the project file inside a listed
    // Xcode project) are ever asked for.
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name != "project.pbxproj" && !root.names.contains(name) && !below.names.contains(name)) std::abort();
    return text;
  });
  // A version is always one that cleaning keeps unchanged.
  if (result.runtime && ProjectMarkers::cleanVersion(result.runtime->version) != result.runtime->version) std::abort();
  if (auto cleaned = ProjectMarkers::cleanVersion(text); cleaned && ProjectMarkers::cleanVersion(*cleaned) != cleaned)
    std::abort();
  (void)calls;
  return 0;
}
