// The shared MIME database's text files (globs2, subclasses, aliases) as the
// storage categories read them: any text is taken without failing, and every
// type it names gets a category in bounded time, loops included.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Storage/CategoryRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::storage;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  MimeDatabase database;
  database.addGlobs(text);
  database.addSubclasses(text);
  database.addAliases(text);
  CategoryCache cache(database);
  for (const char* name : {"a.txt", "b.jpg", "c.gz", "d.py", "e.C", "f.loop", "g.x"}) cache.category(name);
  // Every word of the input as a type, to walk whatever parents it names.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size() && start < 4096; ++i)
    if (i == text.size() || text[i] == '\n' || text[i] == ' ' || text[i] == ':') {
      if (i > start) database.category(text.substr(start, i - start));
      start = i + 1;
    }
  return 0;
}
