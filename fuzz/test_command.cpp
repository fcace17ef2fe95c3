// A process's name and its argument vector as the test-run locator passes
// them: the name, then the arguments, all separated by zero bytes. The answer
// is deterministic, and only a name worth reading arguments for is ever a
// test run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/TestRunRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::core;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  for (std::size_t start = 0; start <= bytes.size();) {
    const auto end = bytes.find('\0', start);
    fields.emplace_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string name = fields.front();
  const std::vector<std::string> arguments(fields.begin() + 1, fields.end());

  const auto command = TestRunRules::command(name, arguments);
  if (command && !TestRunRules::needsArguments(name)) std::abort();
  if (TestRunRules::command(name, arguments) != command) std::abort();
  if (command && command->tool.empty()) std::abort();
  if (arguments.size() >= 2) (void)TestRunRules::isInside(arguments[0], arguments[1]);
  return 0;
}
