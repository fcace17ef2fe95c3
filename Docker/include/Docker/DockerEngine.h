#pragma once

// Which container engine serves the Docker Engine API here, and where its
// socket is. Discovery looks afresh before every request: nothing about the
// engine is cached.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Docker/UnixSocketHTTPClient.h"

namespace ombrelith::docker {

struct DockerEngine {
  enum class Kind { dockerDesktop, orbStack, colima, other };

  Kind kind = Kind::other;
  std::string socketPath;  // as found among the candidates, not a link's target

  friend bool operator==(const DockerEngine&, const DockerEngine&) = default;
};
OMBRELITH_RECORD(DockerEngine, kind, socketPath);

// "Docker Desktop", "OrbStack", "Colima", "Docker".
std::string_view displayName(DockerEngine::Kind kind);

// Finds the engine. The one argument is the deadline of the request the
// caller is about to send: probing a socket never waits past it. Callable
// from any thread.
using DiscoverEngine = std::function<std::optional<DockerEngine>(Deadline)>;

namespace discovery {

struct Candidate {
  std::string path;
  DockerEngine::Kind kind = DockerEngine::Kind::other;
  friend bool operator==(const Candidate&, const Candidate&) = default;
};
OMBRELITH_RECORD(Candidate, path, kind);

using Environment = std::map<std::string, std::string>;

// The engine a path belongs to, by the folder markers the engines use.
DockerEngine::Kind kind(std::string_view path);

// The places to look, in order: DOCKER_HOST when it names a Unix socket,
// then the engines' default places under the home folder and the system's,
// then rootless Docker's and Podman's places ($XDG_RUNTIME_DIR, else
// /run/user/<uid>) and rootful Podman's.
std::vector<Candidate> candidates(const Environment& environment, std::string_view home);

struct Probes {
  std::function<bool(const std::string&)> isSocket;
  std::function<bool(const std::string&)> canConnect;
  std::function<std::string(const std::string&)> resolvingSymlinks;
};

// The first candidate that is a socket and accepts a connection, else the
// first that is a socket; nothing when none is.
std::optional<DockerEngine> discover(const Environment& environment, std::string_view home, const Probes& probes);

// Live probes.
bool isSocket(const std::string& path);
// Whether a connection is accepted by the deadline. The connect never
// blocks: an engine whose accept queue is full (hung) answers false at once
// rather than holding the caller, and one still connecting is waited for
// only until the deadline.
bool canConnect(const std::string& path, Deadline deadline);
// The path with every symbolic link resolved; the path itself when it
// cannot be resolved.
std::string resolvingSymlinks(const std::string& path);

// This process's environment, read at the call.
Environment currentEnvironment();
// $HOME, else the user database's home folder.
std::string currentHome();

// The discovery the app uses: the live probes on this process's current
// environment and home folder, searched again at every call.
DiscoverEngine live();

// A discovery that always answers with the given engine.
DiscoverEngine fixed(std::optional<DockerEngine> engine);

}  // namespace discovery

}  // namespace ombrelith::docker

template <>
struct ombrelith::core::EnumCases<ombrelith::docker::DockerEngine::Kind> {
  using K = ombrelith::docker::DockerEngine::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 4> values{
      {{K::dockerDesktop, "dockerDesktop"}, {K::orbStack, "orbStack"}, {K::colima, "colima"}, {K::other, "other"}}};
};
