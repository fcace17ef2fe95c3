#pragma once

#include <string>
#include <string_view>

namespace ombrelith::core {

// Linux thread names hold at most 15 bytes, so "app.ombrelith.sampling"
// becomes "omb-sampling": the product prefix is shortened and the rest cut at
// a character boundary. The full name stays in the log.
std::string osThreadName(std::string_view fullName);

// Names the calling thread (the shortened form).
void setCurrentThreadName(std::string_view fullName);

// The calling thread's name as the system holds it.
std::string currentThreadName();

}  // namespace ombrelith::core
