#pragma once

// What the targets that read files need: a scratch folder made once per run
// and removed at its end, and a way to put an input into a file there.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace ombrelith::fuzz {

// "<parent>/ombrelith-fuzz-<label>-XXXXXX".
struct ScratchFolder {
  std::filesystem::path root;

  explicit ScratchFolder(std::string_view label, const std::filesystem::path& parent = "/tmp") {
    std::string name = (parent / ("ombrelith-fuzz-" + std::string(label) + "-XXXXXX")).string();
    if (!::mkdtemp(name.data())) std::abort();
    root = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// A fresh file each time rather than the old one cut to nothing: ext4 writes a
// file cut to nothing out to disk when it is closed, which would slow every
// run to the disk's pace.
inline void writeFresh(const std::filesystem::path& file, std::string_view text) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) std::abort();
}

}  // namespace ombrelith::fuzz
