// Names that apps and the desktop give of themselves: a window's WM_CLASS
// property, a sound stream's process id, binary and name properties, and a
// browser process's /proc command line with its name and its app's name,
// read by the rules the readers use. The input's first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Records/BrowserProcessKind.h"
#include "Platform/DisplayState.h"
#include "Platform/ProcessInDepth.h"
#include "Platform/SoundServerCapture.h"

namespace {

// The input's lines, at most `count`, the last taking the rest.
std::vector<std::string_view> lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) break;
    out.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  out.push_back(text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      const auto window = platform::parseWindowClass(text);
      // Each name is one of the property's texts, without its ending zero.
      if (window.instance.find('\0') != std::string::npos || window.name.find('\0') != std::string::npos) std::abort();
      if (window.instance.size() + window.name.size() > text.size()) std::abort();
      break;
    }
    case 1: {
      const auto parts = lines(text, 3);
      const auto app = platform::recordingAppFromProperties(parts[0], std::string(parts.size() > 1 ? parts[1] : ""),
                                                            std::string(parts.size() > 2 ? parts[2] : ""));
      if (app.pid < 0) std::abort();
      break;
    }
    default: {
      const auto parts = lines(text, 3);
      const std::string_view name = parts[0];
      const std::string_view appName = parts.size() > 1 ? parts[1] : "";
      const auto arguments = platform::parseArguments(parts.size() > 2 ? parts[2] : "");
      for (const auto& argument : arguments)
        if (argument.find('\0') != std::string::npos) std::abort();
      (void)core::BrowserProcessRules::needsArguments(name);
      (void)core::BrowserProcessRules::classify(name, arguments, appName);
      break;
    }
  }
  return 0;
}
