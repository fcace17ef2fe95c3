// The log tool's ndjson output as every log reader frames it: one JSON object
// a line, with the timestamp, message and format string fields. The tool's
// output is read as it comes, so any bytes may be in it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PrivateAPIs/LogQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::privateapis;
  const std::string_view output(reinterpret_cast<const char*>(data), size);

  std::size_t pieces = 0;
  for (std::size_t at = 0; at < output.size();) {
    const auto end = output.find('\n', at);
    if (end != at) ++pieces;
    at = end == std::string_view::npos ? output.size() : end + 1;
  }
  // At most one line for each non-empty piece between newlines.
  if (logLines(output).size() > pieces) std::abort();

  // The timestamp form is exact: only its 31 characters can give a time.
  if (parseLogTimestamp(output) && output.size() != 31) std::abort();
  return 0;
}
