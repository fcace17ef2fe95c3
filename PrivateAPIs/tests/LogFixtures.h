#pragma once

// Building the log tool's output in tests: instants, fixture files and
// single ndjson lines of the tool's form.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonCoding.h"
#include "Testing/TestFolder.h"

namespace ombrelith::testing {

// A UTC instant from its parts, with microseconds.
inline core::Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros = 0) {
  using namespace std::chrono;
  auto days = sys_days(year(y) / month(mo) / day(d)).time_since_epoch().count();
  long long seconds = days * 86400LL + h * 3600LL + mi * 60LL + s;
  return core::ReferenceClock::fromUnixSeconds(static_cast<double>(seconds) + micros / 1e6);
}

inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(OMBRELITH_FIXTURES_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One line as the tool prints it, with the fields the readers use and a few
// they ignore; an absent format string is left out.
inline std::string ndjson(const std::string& timestamp, const std::optional<std::string>& formatString,
                          const std::string& message) {
  core::json::Value line{{"traceID", 30847519374852}, {"eventMessage", message}, {"eventType", "logEvent"}};
  if (formatString) line["formatString"] = *formatString;
  line["timestamp"] = timestamp;
  line["processID"] = 655;
  return line.dump() + "\n";
}

// A stand-in for the log tool in the folder: it notes its arguments, one a
// line, in the file "arguments" beside it and prints the fixture.
inline std::filesystem::path fakeLogTool(const TestFolder& folder, const std::string& fixture) {
  auto tool = folder.write("log", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (folder / "arguments").native() +
                                      "'\ncat '" + OMBRELITH_FIXTURES_DIR + "/" + fixture + "'\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  return tool;
}

// What the stand-in was given.
inline std::vector<std::string> passedArguments(const TestFolder& folder) {
  std::ifstream in(folder / "arguments");
  std::vector<std::string> arguments;
  for (std::string line; std::getline(in, line);) arguments.push_back(line);
  return arguments;
}

}  // namespace ombrelith::testing
