#pragma once

// The helper's command line:
//   OmbrelithHelper [--socket PATH] [--allowed-program PATH] [--group NAME|GID]
//                   [--read-proc]
// --socket           listen on PATH itself (tests, manual runs) instead of the
//                    socket that systemd passes;
// --allowed-program  the program clients must run (default: the installed app);
// --group            the group whose members may connect (default "ombrelith");
// --read-proc        read processes through /proc, not the kernel's task
//                    iterator (comparisons, and a kernel that misreports).

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ombrelith::helper {

struct HelperOptions {
  std::optional<std::filesystem::path> socket;
  std::filesystem::path allowedProgram;
  std::string group;
  bool readProc = false;
};

// `arguments` excludes the program's own name. The error says what is wrong.
std::expected<HelperOptions, std::string> parseHelperOptions(std::span<const char* const> arguments,
                                                             HelperOptions defaults);

}  // namespace ombrelith::helper
