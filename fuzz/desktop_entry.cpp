// An application's desktop file as app resolution reads it: the input is
// written as a .desktop file in a scratch applications folder, found by its
// id and read by readDesktopEntry. Desktop files come from any package or
// user, so names and icons may hold any bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "Platform/DesktopEntries.h"
#include "Platform/ProcessFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrelith::platform;

// A scratch data folder made once per run and removed at its end.
struct Scratch {
  fs::path root;
  Scratch() {
    char name[] = "/tmp/ombrelith-fuzz-desktop-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    root = name;
    fs::create_directories(root / "applications");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    // A fresh file each time rather than the old one cut to nothing: ext4
    // writes a file cut to nothing out to disk when it is closed, which would
    // slow every run to the disk's pace.
    const fs::path file = scratch.root / "applications" / "org.example.App.desktop";
    std::error_code ignored;
    fs::remove(file, ignored);
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) std::abort();
  }
  const std::vector<fs::path> folders{scratch.root};
  auto file = findDesktopFile("org.example.App", folders);
  if (!file) std::abort();
  auto entry = readDesktopEntry(*file);
  // The file holds exactly the text, so reading it is parsing the text, less
  // the entries marked Hidden.
  auto parsed = parseDesktopEntry(text);
  if (parsed && parsed->hidden) parsed.reset();
  if (size <= (std::size_t{1} << 20) && entry != parsed) std::abort();
  if (entry && ((entry->name && !isValidUTF8(*entry->name)) || (entry->icon && !isValidUTF8(*entry->icon))))
    std::abort();
  return 0;
}
