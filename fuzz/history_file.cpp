// A history file as the app opens it at start (SQLiteHistoryStore::open):
// any bytes, for a file another program or a failing disk left. The first
// input byte picks the file: 0, the rest of the input is the whole file;
// otherwise a fresh store's own file with pages written over, the rest being
// records of a page number, an offset in the page (two bytes), a length and
// that many bytes, and with 2, the file cut after the last page written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "Core/Foundation/Files.h"
#include "FuzzScratch.h"
#include "History/SQLiteHistoryStore.h"

// Named, not anonymous: the replay build compiles targets together.
namespace history_file_fuzz {

using ombrelith::history::SQLiteHistoryStore;

ombrelith::core::Date noon() { return ombrelith::core::dateFromReference(8e8); }

// A fresh store's file, made once per run, and its page size.
struct Base {
  std::string bytes;
  std::size_t pageSize = 4096;
};

const Base& base(const std::filesystem::path& folder) {
  static const Base made = [&] {
    const auto file = folder / "base.sqlite";
    {
      auto store = SQLiteHistoryStore::create(file, 30, noon, ombrelith::core::LocalCalendar("UTC"));
      if (!store) std::abort();
    }
    auto text = ombrelith::core::readFile(file);
    if (!text || text->size() < 100) std::abort();
    Base out;
    out.bytes = std::move(*text);
    // The header's page size, big-endian at byte 16 (1 stands for 65,536).
    const std::size_t size = static_cast<unsigned char>(out.bytes[16]) << 8 | static_cast<unsigned char>(out.bytes[17]);
    out.pageSize = size == 1 ? 65536 : size;
    if (out.pageSize < 512) std::abort();
    return out;
  }();
  return made;
}

std::string fileOf(std::string_view input, const Base& from) {
  const auto mode = static_cast<std::uint8_t>(input.front()) % 3;
  input.remove_prefix(1);
  if (mode == 0) return std::string(input);
  std::string file = from.bytes;
  const std::size_t pages = file.size() / from.pageSize;
  std::size_t lastPage = 0;
  std::size_t at = 0;
  const auto byte = [&] { return at < input.size() ? static_cast<std::uint8_t>(input[at++]) : std::uint8_t{0}; };
  while (at < input.size()) {
    const std::size_t page = byte() % pages;
    const std::size_t offset = (static_cast<std::size_t>(byte()) << 8 | byte()) % from.pageSize;
    const std::size_t length = byte();
    const auto bytes = input.substr(std::min(at, input.size()), length);
    at += bytes.size();
    const std::size_t start = page * from.pageSize + offset;
    file.replace(start, std::min(bytes.size(), file.size() - start), bytes.substr(0, file.size() - start));
    lastPage = std::max(lastPage, page);
  }
  if (mode == 2) file.resize((lastPage + 1) * from.pageSize);
  return file;
}

}  // namespace history_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace here = history_file_fuzz;
  // In memory where the machine has it: the store syncs its file to disk
  // at every open, which would slow each run to the disk's pace.
  static ombrelith::fuzz::ScratchFolder scratch(
      "history", std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : "/tmp");
  if (size == 0) return 0;
  const auto& from = here::base(scratch.root);
  const auto folder = scratch.root / "open";
  std::error_code ignored;
  // Emptied each time: open moves a damaged or newer file aside beside it.
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  const auto file = folder / "history.sqlite";
  ombrelith::fuzz::writeFresh(file, here::fileOf(std::string_view(reinterpret_cast<const char*>(data), size), from));
  {
    // A damaged file is moved aside and a fresh one opened in its place;
    // what cannot be opened says why.
    auto store = here::SQLiteHistoryStore::open(file, 30, here::noon, ombrelith::core::LocalCalendar("UTC"));
    if (!store && store.error().message.empty()) std::abort();
  }
  return 0;
}
