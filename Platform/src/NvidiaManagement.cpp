/*
 * Loads NVIDIA's management library at run time and reads GPU and per-process figures through
 * function pointers. load opens the library, binds the symbols and initialises it, and an object
 * exists only once that has succeeded; its destructor undoes those steps in reverse. devices reads
 * a fresh snapshot on each call, while processUtilization remembers per device how far it has
 * read, so its result depends on earlier calls.
 */
#include "Platform/NvidiaManagement.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ombrelith::platform {

// The few parts of NVML's C interface used here, declared from its published
// reference: every call answers a status (0 is success), devices are opaque
// handles, and the records below are laid out as the reference gives them.
namespace nvml {

using Status = int;
using Device = struct DeviceOpaque*;
constexpr Status success = 0;
constexpr Status notFound = 6;
constexpr Status insufficientSize = 7;

struct Utilization {
  unsigned int gpu;
  unsigned int memory;
};
struct Memory {
  unsigned long long total;
  unsigned long long free;
  unsigned long long used;
};
struct ProcessUtilizationSample {
  unsigned int pid;
  unsigned long long timeStamp;  // microseconds, the library's own clock
  unsigned int smUtil;
  unsigned int memUtil;
  unsigned int encUtil;
  unsigned int decUtil;
};

}  // namespace nvml

// The pointers errorString and processUtilization may be null and are tested before use; load
// refuses a library that lacks any of the others.
struct NvidiaManagement::Functions {
  nvml::Status (*init)();
  nvml::Status (*shutdown)();
  const char* (*errorString)(nvml::Status);
  nvml::Status (*deviceCount)(unsigned int*);
  nvml::Status (*deviceByIndex)(unsigned int, nvml::Device*);
  nvml::Status (*deviceName)(nvml::Device, char*, unsigned int);
  nvml::Status (*utilization)(nvml::Device, nvml::Utilization*);
  nvml::Status (*memory)(nvml::Device, nvml::Memory*);
  nvml::Status (*processUtilization)(nvml::Device, nvml::ProcessUtilizationSample*, unsigned int*, unsigned long long);
};

namespace {

template <class F>
bool bind(void* handle, const char* symbol, F& function) {
  // The cast takes its type from the field, and nothing checks it against the real symbol, so each
  // field's signature must match the library's.
  function = reinterpret_cast<F>(::dlsym(handle, symbol));
  return function != nullptr;
}

}  // namespace

std::expected<std::unique_ptr<NvidiaManagement>, std::string> NvidiaManagement::load(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::unexpected("NVIDIA's management library (" + library + ") is not installed");
  auto f = std::make_unique<Functions>();
  const bool bound = bind(handle, "nvmlInit_v2", f->init) && bind(handle, "nvmlShutdown", f->shutdown) &&
                     bind(handle, "nvmlDeviceGetCount_v2", f->deviceCount) &&
                     bind(handle, "nvmlDeviceGetHandleByIndex_v2", f->deviceByIndex) &&
                     bind(handle, "nvmlDeviceGetName", f->deviceName) &&
                     bind(handle, "nvmlDeviceGetUtilizationRates", f->utilization) &&
                     bind(handle, "nvmlDeviceGetMemoryInfo", f->memory);
  if (!bound) {
    ::dlclose(handle);
    return std::unexpected("NVIDIA's management library (" + library + ") lacks the functions this app reads");
  }
  // Optional: older drivers answer no per-process figures.
  bind(handle, "nvmlDeviceGetProcessUtilization", f->processUtilization);
  bind(handle, "nvmlErrorString", f->errorString);
  if (auto status = f->init(); status != nvml::success) {
    // The text is copied into a string before dlclose, because the pointer refers to memory of the
    // library.
    std::string why = f->errorString ? std::string(f->errorString(status)) : "status " + std::to_string(status);
    ::dlclose(handle);
    return std::unexpected("NVIDIA's management library did not start: " + why);
  }
  return std::unique_ptr<NvidiaManagement>(new NvidiaManagement(handle, std::move(f)));
}

NvidiaManagement::NvidiaManagement(void* handle, std::unique_ptr<Functions> functions)
    : handle_(handle), functions_(std::move(functions)) {}

NvidiaManagement::~NvidiaManagement() {
  // Shutdown is code inside the library, so it has to run before the library is unloaded.
  functions_->shutdown();
  ::dlclose(handle_);
}

std::vector<NvidiaManagement::Device> NvidiaManagement::devices() {
  std::vector<Device> list;
  unsigned int count = 0;
  if (functions_->deviceCount(&count) != nvml::success) return list;
  for (unsigned int i = 0; i < count; ++i) {
    nvml::Device device = nullptr;
    // A device without a handle is left out, whereas one whose name or figures fail below is still
    // listed with defaults in their place.
    if (functions_->deviceByIndex(i, &device) != nvml::success) continue;
    Device read{.name = "NVIDIA GPU"};
    // The array starts zeroed and the call is told of 95 bytes, so the last byte stays a
    // terminator.
    char name[96] = {};
    if (functions_->deviceName(device, name, sizeof name - 1) == nvml::success && name[0] != '\0')
      read.name = std::string(name, ::strnlen(name, sizeof name));
    nvml::Utilization utilization{};
    if (functions_->utilization(device, &utilization) == nvml::success)
      read.utilizationPercent = std::min<double>(utilization.gpu, 100);
    nvml::Memory memory{};
    if (functions_->memory(device, &memory) == nvml::success) read.memoryUsedBytes = memory.used;
    list.push_back(std::move(read));
  }
  return list;
}

std::unordered_map<std::int32_t, double> NvidiaManagement::processUtilization() {
  std::unordered_map<std::int32_t, double> percents;
  if (!functions_->processUtilization) return percents;
  unsigned int count = 0;
  if (functions_->deviceCount(&count) != nvml::success) return percents;
  for (unsigned int i = 0; i < count; ++i) {
    nvml::Device device = nullptr;
    if (functions_->deviceByIndex(i, &device) != nvml::success) continue;
    auto& since = lastSeen_[i];
    // Asked with no room first, the library says how many samples it holds.
    unsigned int samples = 0;
    auto status = functions_->processUtilization(device, nullptr, &samples, since);
    // Having too little room is the expected answer to the call without a buffer, so it counts as
    // success here. Any other failure, or no samples, moves on to the next device.
    if (status == nvml::notFound || (status != nvml::insufficientSize && status != nvml::success) || samples == 0)
      continue;
    // The 16 extra places leave room for samples that arrive between the two calls: 10 reported
    // gives a buffer of 26. The cap limits it to 4096 + 16 = 4112.
    std::vector<nvml::ProcessUtilizationSample> buffer(std::min(samples, 4096u) + 16);
    samples = static_cast<unsigned int>(buffer.size());
    if (functions_->processUtilization(device, buffer.data(), &samples, since) != nvml::success) continue;
    // The count comes back from the library, so it is held to the buffer's size before it is used
    // as an index bound.
    samples = std::min<unsigned int>(samples, static_cast<unsigned int>(buffer.size()));
    // Several samples of one process in the period: their mean.
    std::unordered_map<std::int32_t, std::pair<double, int>> sums;
    for (unsigned int s = 0; s < samples; ++s) {
      const auto& sample = buffer[s];
      // Larger values would not fit the signed 32-bit key.
      if (sample.pid == 0 || sample.pid > 0x7fffffffu) continue;
      auto& [sum, n] = sums[static_cast<std::int32_t>(sample.pid)];
      sum += std::min(sample.smUtil, 100u);
      ++n;
      // This is a reference into lastSeen_, so the next call asks the device for samples after the
      // newest one used here.
      since = std::max(since, sample.timeStamp);
    }
    // Means are added up across devices and capped. Samples of 30 and 50 on one GPU give 40; a
    // mean of 70 on a second makes 110, reported as 100.
    for (const auto& [pid, sum] : sums) percents[pid] = std::min(percents[pid] + sum.first / sum.second, 100.0);
  }
  return percents;
}

}  // namespace ombrelith::platform
