/*
 * Holds one process-wide name behind a mutex. Readers get a copy, so what they hold stays valid
 * after a later set.
 */
#include "Core/Foundation/SystemName.h"

#include <mutex>
#include <utility>

namespace ombrelith::core {

namespace {

constexpr const char* defaultName = "Linux";

struct Shared {
  std::mutex mutex;
  std::string name = defaultName;
};

Shared& shared() {
  static Shared instance;
  return instance;
}

}  // namespace

std::string systemName() {
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  return s.name;
}

void setSystemName(std::string name) {
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  // An empty name brings the default back.
  s.name = name.empty() ? std::string(defaultName) : std::move(name);
}

}  // namespace ombrelith::core
