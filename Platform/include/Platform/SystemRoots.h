#pragma once

// Every reader of the operating system takes the roots it reads from as
// parameters, so tests point it at a fixture tree shaped like the real one.

#include <filesystem>

namespace ombrelith::platform {

struct SystemRoots {
  std::filesystem::path proc = "/proc";
  std::filesystem::path sys = "/sys";
  std::filesystem::path etc = "/etc";
  std::filesystem::path run = "/run";

  // Every root under one folder: <folder>/proc, <folder>/sys, ...
  static SystemRoots under(const std::filesystem::path& folder) {
    return {folder / "proc", folder / "sys", folder / "etc", folder / "run"};
  }
};

}  // namespace ombrelith::platform
