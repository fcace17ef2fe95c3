/*
 * Sets and reads the calling thread's name, shortened to the 15 bytes plus terminator that Linux
 * allows.
 */
#include "Core/Foundation/Thread.h"

#include <pthread.h>

namespace ombrelith::core {

std::string osThreadName(std::string_view fullName) {
  constexpr std::string_view prefix = "app.ombrelith.";
  std::string name;
  // "app.ombrelith.network" becomes "omb-network", which leaves more of the 15 bytes to the part
  // that differs.
  if (fullName.starts_with(prefix)) name = "omb-" + std::string(fullName.substr(prefix.size()));
  else name = std::string(fullName);
  // pthread_setname_np refuses a longer name instead of cutting it.
  if (name.size() > 15) {
    std::size_t cut = 15;
    // Do not split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

void setCurrentThreadName(std::string_view fullName) {
  ::pthread_setname_np(::pthread_self(), osThreadName(fullName).c_str());
}

std::string currentThreadName() {
  char buffer[16] = {};
  ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
  return buffer;
}

}  // namespace ombrelith::core
