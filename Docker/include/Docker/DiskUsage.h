#pragma once

// The engine's own disk use: four totals (images, volumes, build cache,
// containers), each with a count, the bytes it takes and the bytes its prune
// command would free, and the bytes each compose project takes. Nothing is
// ever pruned here: each part only names the command the user may run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Docker/DockerError.h"

namespace ombrelith::docker {

struct DockerDiskUsage {
  enum class Part { images, volumes, buildCache, containers };

  struct Total {
    Part part = Part::images;
    std::int64_t count = 0;
    std::uint64_t bytes = 0;
    std::uint64_t reclaimable = 0;
    friend bool operator==(const Total&, const Total&) = default;
  };

  struct ProjectShare {
    std::string project;  // the compose project label's value
    std::uint64_t bytes = 0;
    friend bool operator==(const ProjectShare&, const ProjectShare&) = default;
  };

  std::vector<Total> totals;           // one per part, in the order of Part
  std::vector<ProjectShare> projects;  // largest first, equal bytes by name

  std::uint64_t totalBytes() const;
  std::uint64_t reclaimableBytes() const;

  friend bool operator==(const DockerDiskUsage&, const DockerDiskUsage&) = default;
};
OMBRELITH_RECORD(DockerDiskUsage::Total, part, count, bytes, reclaimable);
OMBRELITH_RECORD(DockerDiskUsage::ProjectShare, project, bytes);
OMBRELITH_RECORD(DockerDiskUsage, totals, projects);

std::string_view pruneCommand(DockerDiskUsage::Part part);

// Answers the engine's disk use.
class DockerDiskSource {
 public:
  virtual ~DockerDiskSource() = default;
  virtual std::expected<DockerDiskUsage, EngineError> diskUsage() = 0;
};

// The "/system/df" reply; every key optional. The engine reports an unknown
// size as a negative number.
struct SystemDiskPayload {
  struct Image {
    std::optional<std::int64_t> size;        // "Size"
    std::optional<std::int64_t> sharedSize;  // "SharedSize"
    std::optional<std::int64_t> containers;  // "Containers"
    std::optional<std::map<std::string, std::string>> labels;
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct Container {
    std::optional<std::int64_t> sizeRw;  // "SizeRw"
    std::optional<std::string> state;    // "State"
    std::optional<std::map<std::string, std::string>> labels;
    friend bool operator==(const Container&, const Container&) = default;
  };
  struct VolumeUsage {
    std::optional<std::int64_t> size;      // "Size"
    std::optional<std::int64_t> refCount;  // "RefCount"
    friend bool operator==(const VolumeUsage&, const VolumeUsage&) = default;
  };
  struct Volume {
    std::optional<std::map<std::string, std::string>> labels;
    std::optional<VolumeUsage> usageData;  // "UsageData"
    friend bool operator==(const Volume&, const Volume&) = default;
  };
  struct BuildRecord {
    std::optional<std::int64_t> size;  // "Size"
    std::optional<bool> inUse;         // "InUse"
    std::optional<bool> shared;        // "Shared"
    friend bool operator==(const BuildRecord&, const BuildRecord&) = default;
  };

  std::optional<std::int64_t> layersSize;  // "LayersSize"
  std::optional<std::vector<Image>> images;
  std::optional<std::vector<Container>> containers;
  std::optional<std::vector<Volume>> volumes;
  std::optional<std::vector<BuildRecord>> buildCache;  // "BuildCache"

  friend bool operator==(const SystemDiskPayload&, const SystemDiskPayload&) = default;
};

namespace diskmath {

core::json::Result<SystemDiskPayload> decode(std::string_view body);
std::string encode(const SystemDiskPayload& payload);

DockerDiskUsage usage(const SystemDiskPayload& payload);
core::json::Result<DockerDiskUsage> usage(std::string_view body);

}  // namespace diskmath

}  // namespace ombrelith::docker

template <>
struct ombrelith::core::EnumCases<ombrelith::docker::DockerDiskUsage::Part> {
  using P = ombrelith::docker::DockerDiskUsage::Part;
  static constexpr std::array<std::pair<P, std::string_view>, 4> values{
      {{P::images, "images"}, {P::volumes, "volumes"}, {P::buildCache, "buildCache"}, {P::containers, "containers"}}};
};
