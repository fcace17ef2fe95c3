#pragma once

// NVIDIA's own driver reports no DRM usage statistics; its figures come from
// its management library (NVML, libnvidia-ml.so.1), which ships with the
// driver. The library is opened at run time when it is there, never linked,
// so the app runs on every machine without it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ombrelith::platform {

class NvidiaManagement {
 public:
  // The library's name as the driver installs it.
  static constexpr const char* libraryName = "libnvidia-ml.so.1";

  // Opens `library` (a name searched as the system's loader does, or a path)
  // and starts it. The reason, in words, when the library is not there, lacks
  // a function it needs, or refuses to start (no NVIDIA driver loaded).
  static std::expected<std::unique_ptr<NvidiaManagement>, std::string> load(const std::string& library = libraryName);

  ~NvidiaManagement();
  NvidiaManagement(const NvidiaManagement&) = delete;
  NvidiaManagement& operator=(const NvidiaManagement&) = delete;

  struct Device {
    std::string name;                          // "NVIDIA GeForce RTX 4060"; "NVIDIA GPU" when it gives none
    std::optional<double> utilizationPercent;  // the share of the last sample period a kernel ran
    std::optional<std::uint64_t> memoryUsedBytes;
  };
  // Every device the driver manages, in its order.
  std::vector<Device> devices();

  // Each process's graphics use, percent of the device, since the previous
  // call (the first call: over the library's recent samples), added up over
  // the devices. Processes with no sample since are not listed.
  std::unordered_map<std::int32_t, double> processUtilization();

  struct Functions;

 private:
  NvidiaManagement(void* handle, std::unique_ptr<Functions> functions);
  void* handle_;
  std::unique_ptr<Functions> functions_;
  std::unordered_map<unsigned, unsigned long long> lastSeen_;  // per device index, the newest sample's time
};

}  // namespace ombrelith::platform
