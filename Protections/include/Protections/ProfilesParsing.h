#pragma once

// Reads the text another system's "profiles" tool prints for the installed
// configuration profiles ("show -type configuration") and the enrollment in
// device management ("status -type enrollment"). This system has no such
// tool and no live reader runs it; the rules are kept so that a listing
// brought here (a support file, a report from that system) reads the same.
// Pure: text in, records out.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Rules/ConfigurationProfiles.h"

namespace ombrelith::protections {

namespace ProfilesParsing {

// What one numbered profile's lines gathered. Values are never empty: an
// empty value or "(null)" removes its key.
struct Part {
  std::map<std::string, std::string> attributes;
  std::map<std::int64_t, std::map<std::string, std::string>> payloads;
  friend bool operator==(const Part&, const Part&) = default;
};

// The profiles in ascending profile number, or nothing when the text is no
// listing: it neither mentions "configuration profiles" (in any case) nor
// holds an attribute line.
std::optional<std::vector<core::ConfigurationProfile>> configurationProfiles(std::string_view text);
// From "Enrolled via DEP:" and "MDM enrollment:"; nothing when neither is
// there.
std::optional<core::ManagementEnrollment> enrollment(std::string_view text);
// A profile needs its "profileIdentifier".
std::optional<core::ConfigurationProfile> profile(const Part& part);
// "payload[<n>] <name> = <value>" after a line's "[<profile>]": the payload
// number, the field name and its value (absent when empty or "(null)").
std::optional<std::tuple<std::int64_t, std::string, std::optional<std::string>>> payloadField(std::string_view text);
// Blanks and tabs trimmed; empty and "(null)" give nothing.
std::optional<std::string> cleanValue(std::string_view text);
// "yyyy-MM-dd HH:mm:ss ±hhmm"; anything else gives nothing.
std::optional<core::Date> installationDate(std::string_view text);

}  // namespace ProfilesParsing

}  // namespace ombrelith::protections
