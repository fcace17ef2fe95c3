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

#include "FuzzScratch.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ProcessFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrelith::platform;

// A scratch data folder with its applications folder.
struct Scratch : ombrelith::fuzz::ScratchFolder {
  Scratch() : ScratchFolder("desktop") { fs::create_directories(root / "applications"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ombrelith::fuzz::writeFresh(scratch.root / "applications" / "org.example.App.desktop", text);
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
