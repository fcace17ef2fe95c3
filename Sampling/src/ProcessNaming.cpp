#include "Sampling/ProcessNaming.h"

#include "Platform/ProcessFiles.h"

namespace ombrelith::sampling {

namespace {

// The kernel keeps at most 15 bytes of a command name.
constexpr std::size_t keptCommandBytes = 15;

std::string_view fileNameOf(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

ProcessNaming nameProcess(std::string_view comm, std::optional<std::string_view> exeLink,
                          const std::function<std::string_view()>& firstArgument) {
  ProcessNaming naming;
  naming.name = platform::isValidUTF8(comm) ? std::string(comm) : platform::repairedUTF8(comm);

  std::optional<std::string_view> executable;
  if (exeLink) {
    std::string_view target = platform::executableTarget(*exeLink);
    if (target.starts_with('/') && platform::isValidUTF8(target)) executable = target;
  }
  std::optional<std::string_view> argument;
  auto first = [&] {
    if (!argument) argument = firstArgument ? firstArgument() : std::string_view();
    return *argument;
  };

  if (executable) {
    naming.executablePath = std::string(*executable);
  } else if (!exeLink) {
    // Only where the link cannot be read: a link read whose target is no
    // absolute UTF-8 path leaves the path unknown.
    std::string_view argumentPath = first();
    if (argumentPath.starts_with('/') && platform::isValidUTF8(argumentPath))
      naming.executablePath = std::string(argumentPath);
  }

  // A cut name is the start of the real one.
  if (comm.size() >= keptCommandBytes) {
    auto extends = [&](std::string_view candidate) {
      return candidate.size() > comm.size() && candidate.starts_with(comm) && platform::isValidUTF8(candidate);
    };
    std::string_view fromExecutable = executable ? fileNameOf(*executable) : std::string_view();
    if (extends(fromExecutable)) {
      naming.name = std::string(fromExecutable);
    } else if (std::string_view fromArgument = fileNameOf(first()); extends(fromArgument)) {
      naming.name = std::string(fromArgument);
    }
  }
  return naming;
}

ProcessNaming nameProcess(const platform::ProcessFolder& folder, pid_t pid, std::string_view comm,
                          std::string& scratch) {
  auto link = folder.readLink(pid, "exe");
  // An empty target counts as unreadable.
  std::optional<std::string_view> exeLink;
  if (link && !link->empty()) exeLink = *link;
  return nameProcess(comm, exeLink, [&]() -> std::string_view {
    auto line = folder.read(pid, "cmdline", scratch);
    return line ? platform::firstArgument(*line) : std::string_view();
  });
}

}  // namespace ombrelith::sampling
