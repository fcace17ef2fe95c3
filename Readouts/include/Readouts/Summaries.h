#pragma once

// Short spoken paragraphs about the live figures: the machine's figures, the
// top apps by one ranking, the running and the idle dev servers, and a dev
// server's ports. Pure: each takes its figures and a locale (an ICU name; empty
// means the current one) and returns the text, worded from the module's
// catalog in that locale with figures from the shared formatters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/Project.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/SystemSample.h"
#include "Readouts/AppRanking.h"

namespace ombrelith::readouts::Summaries {

// CPU, memory in use, then the memory pressure when it is not normal, the
// battery when there is one and the heat when it is serious or critical.
std::string system(const core::SystemSample& sample, std::string_view locale = {});

// The apps in the order given (callers pass a ranking's output), each with
// its figure, as one "and" list.
std::string topApps(const std::vector<core::AppAggregate>& apps, AppRanking ranking, std::string_view locale = {});

// How many dev servers run in how many projects, then one sentence per
// project with its ports and how busy it is.
std::string devServers(const std::vector<core::Project>& projects, std::string_view locale = {});

// "no ports", "port 4321", "ports 8080 and 8081": ports as plain digits.
std::string ports(const std::vector<std::uint16_t>& ports, std::string_view locale = {});

// Every server that is idle or barely used, with its project's name and its
// own ports.
std::string idleServers(const std::vector<core::Project>& projects, std::string_view locale = {});

}  // namespace ombrelith::readouts::Summaries
