#include "Core/Foundation/Paths.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace ombrelith::core {

namespace {
constexpr std::string_view appFolder = "Ombrelith";

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdg(const EnvironmentLookup& env, std::string_view variable, std::string_view fallback) {
  if (auto value = env(variable); value && !value->empty() && value->front() == '/')
    return std::filesystem::path(*value) / appFolder;
  return homeDirectory(env) / fallback / appFolder;
}
}  // namespace

const EnvironmentLookup& processEnvironment() {
  static const EnvironmentLookup lookup = [](std::string_view name) -> std::optional<std::string> {
    if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
    return std::nullopt;
  };
  return lookup;
}

std::filesystem::path homeDirectory(const EnvironmentLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::filesystem::path dataDirectory(const EnvironmentLookup& env) { return xdg(env, "XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configDirectory(const EnvironmentLookup& env) { return xdg(env, "XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheDirectory(const EnvironmentLookup& env) { return xdg(env, "XDG_CACHE_HOME", ".cache"); }
std::filesystem::path groupContainer(const EnvironmentLookup& env) { return dataDirectory(env) / "Group"; }

std::optional<std::filesystem::path> executableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace ombrelith::core
