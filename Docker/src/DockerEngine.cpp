/*
 * Locates a container engine's Unix socket and labels it with the product it seems to belong to.
 * The candidate list is ordered by priority; discover() keeps the paths that are sockets, takes
 * the first that accepts a connection and otherwise settles for the first that exists. Its system
 * checks arrive as callables, so live() binds them to real calls sharing one deadline, while
 * fixed() bypasses the search and hands back a preset answer.
 */
#include "Docker/DockerEngine.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/UniqueFd.h"

extern char** environ;

namespace ombrelith::docker {

std::string_view displayName(DockerEngine::Kind kind) {
  switch (kind) {
    case DockerEngine::Kind::dockerDesktop:
      return "Docker Desktop";
    case DockerEngine::Kind::orbStack:
      return "OrbStack";
    case DockerEngine::Kind::colima:
      return "Colima";
    case DockerEngine::Kind::other:
      return "Docker";
  }
  return "Docker";
}

namespace discovery {

using Kind = DockerEngine::Kind;

// The markers include both slashes, so a whole folder name must match:
// "/home/a/.colima/default/docker.sock" gives colima, while "/var/run/docker.sock" gives other.
Kind kind(std::string_view path) {
  if (path.find("/.orbstack/") != std::string_view::npos) return Kind::orbStack;
  if (path.find("/.colima/") != std::string_view::npos) return Kind::colima;
  if (path.find("/.docker/") != std::string_view::npos) return Kind::dockerDesktop;
  return Kind::other;
}

std::vector<Candidate> candidates(const Environment& environment, std::string_view homePath) {
  std::vector<Candidate> out;
  if (auto host = environment.find("DOCKER_HOST"); host != environment.end() && !host->second.empty()) {
    constexpr std::string_view scheme = "unix://";
    if (host->second.starts_with(scheme)) {
      std::string path = host->second.substr(scheme.size());
      if (!path.empty()) {
        // Taken before the next line moves path away, since braced initialisers are evaluated left
        // to right.
        const Kind k = kind(path);
        out.push_back({std::move(path), k});
      }
    } else {
      core::logger("docker", "discovery")->info("Ignoring DOCKER_HOST that isn't a Unix socket");
    }
  }
  std::string home(homePath);
  // A home of "/" becomes empty here, so the paths below start with one slash, not two.
  if (home.ends_with('/')) home.pop_back();
  out.push_back({home + "/.docker/run/docker.sock", Kind::dockerDesktop});
  out.push_back({home + "/.orbstack/run/docker.sock", Kind::orbStack});
  out.push_back({home + "/.colima/default/docker.sock", Kind::colima});

  std::vector<std::string> profiles;
  std::error_code ec;
  // The error_code forms do not throw on filesystem errors: a missing .colima folder just ends the
  // loop with no profiles, and an error midway keeps the names already read.
  for (std::filesystem::directory_iterator it(home + "/.colima", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name == "default" || name.starts_with('.') || name.starts_with('_')) continue;
    profiles.push_back(std::move(name));
  }
  // Directory order is unspecified; sorting keeps the priority among profiles the same from run to
  // run.
  std::sort(profiles.begin(), profiles.end());
  for (const auto& name : profiles) out.push_back({home + "/.colima/" + name + "/docker.sock", Kind::colima});

  out.push_back({home + "/.rd/docker.sock", Kind::other});
  out.push_back({"/var/run/docker.sock", Kind::other});

  // The Linux engines' own places after the common ones: rootless Docker and
  // Podman's Docker-compatible service in the user's runtime folder, then
  // rootful Podman's.
  std::string runtime;
  // A relative or empty value is ignored like an unset one; user 1000 then gets "/run/user/1000".
  if (auto it = environment.find("XDG_RUNTIME_DIR"); it != environment.end() && it->second.starts_with('/'))
    runtime = it->second;
  else
    runtime = "/run/user/" + std::to_string(::getuid());
  if (runtime.ends_with('/')) runtime.pop_back();
  out.push_back({runtime + "/docker.sock", Kind::other});
  out.push_back({runtime + "/podman/podman.sock", Kind::other});
  out.push_back({"/run/podman/podman.sock", Kind::other});
  return out;
}

std::optional<DockerEngine> discover(const Environment& environment, std::string_view home, const Probes& probes) {
  std::vector<Candidate> sockets;
  for (auto& candidate : candidates(environment, home))
    if (probes.isSocket(candidate.path)) sockets.push_back(std::move(candidate));
  if (sockets.empty()) return std::nullopt;

  // find_if stops at the first success, so sockets of lower priority are not connected to.
  auto chosen = std::find_if(sockets.begin(), sockets.end(),
                             [&](const Candidate& candidate) { return probes.canConnect(candidate.path); });
  // With no socket accepting, the first existing one is still returned; nullopt therefore means
  // that no candidate was a socket, not that none answered.
  if (chosen == sockets.end()) chosen = sockets.begin();
  Kind k = chosen->kind;
  // A general path such as /var/run/docker.sock may be a link into a product's own folder. The
  // link target decides the kind only; the returned path stays unresolved.
  if (k == Kind::other) k = kind(probes.resolvingSymlinks(chosen->path));
  return DockerEngine{k, chosen->path};
}

bool isSocket(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a socket counts as one.
  return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool canConnect(const std::string& path, Deadline deadline) {
  // This bound is what keeps the memcpy below inside sun_path.
  if (path.size() > UnixSocketHTTPClient::maxSocketPathBytes) return false;
  const core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  // The length counts the terminating zero, which the zero-initialised address already holds after
  // the path.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);

  bool connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
  // A Unix socket whose accept queue is full answers EAGAIN at once; that
  // engine is not taking connections now. EINPROGRESS is waited for, but
  // never past the caller's deadline.
  if (!connected && errno == EINPROGRESS) {
    while (true) {
      // Recomputed on each pass, so interrupted waits do not extend the deadline. Rounding up
      // turns 0.4 ms left into 1 ms, where truncation would end the wait early.
      const auto remaining =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - core::ContinuousClock::now()).count();
      if (remaining <= 0) break;
      pollfd entry{fd.get(), POLLOUT, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(remaining, 1 << 30)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0) {
        // Writability says only that the attempt has ended; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        connected = ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
      }
      break;
    }
  }
  return connected;
}

std::string resolvingSymlinks(const std::string& path) {
  std::error_code ec;
  auto resolved = std::filesystem::canonical(path, ec);
  return ec ? path : resolved.string();
}

Environment currentEnvironment() {
  Environment out;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    // Splitting at the first equals sign keeps later ones in the value: "A=b=c" gives "A" and
    // "b=c".
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return out;
}

std::string currentHome() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The entry's strings live in buffer, so the folder is copied into the returned string before
  // buffer goes away. A zero result with a null found means the user has no entry.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

DiscoverEngine live() {
  // Environment and home are read on each call, so a later change is noticed without building a
  // new function.
  return [](Deadline deadline) {
    Probes probes{
        .isSocket = &isSocket,
        .canConnect = [deadline](const std::string& path) { return canConnect(path, deadline); },
        .resolvingSymlinks = &resolvingSymlinks,
    };
    return discover(currentEnvironment(), currentHome(), probes);
  };
}

DiscoverEngine fixed(std::optional<DockerEngine> engine) {
  return [engine = std::move(engine)](Deadline) { return engine; };
}

}  // namespace discovery

}  // namespace ombrelith::docker
