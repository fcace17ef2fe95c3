// The preferences file as the store loads it. Every key of a file the store
// accepts must read the same, as each type, after the store has written the
// file (a change to another key, and one key set again to its own value) and
// another store has read it back. A file the store refuses must be moved
// aside, byte for byte, by the first change, never written over.

#include <spdlog/logger.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "FuzzScratch.h"

namespace {

using ombrelith::core::Preferences;

// A fresh folder for each input, removed when the input is done: libFuzzer
// ends its runs without running exit handlers, so a folder kept for the
// whole run would be left behind. A crash leaves its folder for inspection.
struct Folder : ombrelith::fuzz::ScratchFolder {
  Folder() : ScratchFolder("preferences", base()) {}

  const std::filesystem::path& path() const { return root; }

  static const std::filesystem::path& base() {
    static const std::filesystem::path folder = [] {
      ombrelith::core::logger("app", "preferences")->set_level(spdlog::level::off);
      // The store syncs every write; in memory that costs nothing, on a disk
      // it would bound the run to a few dozen inputs a second.
      std::error_code error;
      const bool inMemory = std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0;
      return inMemory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    }();
    return folder;
  }
};

// What a key reads as each type. Numbers compare by bits so that only a real
// change counts (no NaN comes from JSON, but an infinity may).
struct Reading {
  bool present = false;
  std::optional<bool> boolean;
  std::optional<std::int64_t> integer;
  std::optional<double> number;
  std::optional<std::string> text;
  std::optional<std::string> jsonText;

  bool operator==(const Reading& other) const {
    const bool sameNumber = number.has_value() == other.number.has_value() &&
                            (!number || std::signbit(*number) == std::signbit(*other.number)) &&
                            (!number || *number == *other.number || (std::isnan(*number) && std::isnan(*other.number)));
    return present == other.present && boolean == other.boolean && integer == other.integer && sameNumber &&
           text == other.text && jsonText == other.jsonText;
  }
};

Reading read(const Preferences& store, std::string_view key) {
  return {store.contains(key), store.boolean(key), store.integer(key),
          store.number(key),   store.text(key),    store.jsonText(key)};
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Folder folder;
  const fs::path file = folder.path() / "preferences.json";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
    if (!out) std::abort();
  }

  Preferences store(file);
  if (store.loadProblem()) {
    // Refused: the first change keeps the file under another name, untouched.
    if (!store.setText("written", "yes")) std::abort();
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      if (entry.path().filename().string().starts_with("preferences.json.damaged-")) aside.push_back(entry.path());
    if (aside.size() != 1 || contents(aside.front()) != input) std::abort();
    Preferences reread(file);
    if (reread.loadProblem() || reread.text("written") != "yes") std::abort();
    return 0;
  }

  // The keys of the accepted file, read with the parser the store uses.
  std::vector<std::string> keys;
  if (auto parsed = ombrelith::core::json::parseSorted(input); parsed && parsed->is_object())
    for (const auto& [key, value] : parsed->items()) keys.push_back(key);
  else
    std::abort();  // the store accepted what its parser refuses
  std::vector<Reading> before;
  for (const auto& key : keys) before.push_back(read(store, key));

  // A key the file lacks, so writing it changes no key that was there.
  std::string added = "written";
  while (store.contains(added)) added += '~';
  if (!store.setText(added, "yes")) std::abort();
  if (!keys.empty()) {
    auto same = store.jsonText(keys.front());
    if (!same || !store.setJSON(keys.front(), *same)) std::abort();
  }

  Preferences reread(file);
  if (reread.loadProblem() || reread.text(added) != "yes") std::abort();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!(read(store, keys[i]) == before[i])) std::abort();
    if (!(read(reread, keys[i]) == before[i])) std::abort();
  }
  return 0;
}
