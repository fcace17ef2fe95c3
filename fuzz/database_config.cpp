// A database server's command line and configuration file as the local
// database rules read them: the input's lines are the arguments, and the
// whole input is also the configuration file's text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/LocalDatabaseRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::core;
  namespace R = LocalDatabaseRules;
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> arguments{"server"};
  for (std::size_t start = 0; start <= text.size() && arguments.size() < 64;) {
    const auto end = std::min(text.find('\n', start), text.size());
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  (void)R::mongoPath(text);
  for (auto engine : allCases<DatabaseEngine>()) {
    // Paths exist by a rule of their own text, so every branch is reachable.
    auto exists = [](const std::string& path) { return path.size() % 3 != 0; };
    auto read = [&](const std::string&) -> std::optional<std::string> { return text; };
    if (auto found = R::dataDirectory(engine, arguments, arguments.back(), "/home/me", {"/opt/homebrew", "/usr/local"},
                                      read, exists)) {
      // An answer is always a standardized absolute path, never the root or home.
      if (found->path.empty() || found->path == "/" || found->path == "/home/me" || found->path.front() != '/' ||
          R::standardizedPath(found->path, "/home/me") != found->path)
        std::abort();
    }
    if (auto files = R::dataFiles(engine, arguments))
      for (const auto& f : *files)
        if (f.empty() || f == "." || f == ".." || f.find('/') != std::string::npos) std::abort();
    for (const auto& a : arguments) (void)R::isBackgroundFile(engine, a);
  }
  for (const auto& a : arguments) {
    const auto once = R::standardizedPath(a, "/home/me");
    if (once.starts_with('/') && R::standardizedPath(once, "/home/me") != once) std::abort();
  }
  return 0;
}
