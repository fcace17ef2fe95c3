#pragma once

// Pure rules that turn what a tool printed, or a settings dictionary, into
// protection flags and extension rows. Every text test is an exact,
// case-sensitive search in the tool's whole text; the test for on comes
// before the test for off.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Privacy/Extensions.h"

namespace ombrelith::protections {

namespace SecurityParsing {

// "FileVault is On" on, "FileVault is Off" off, otherwise unknown.
std::optional<bool> fileVault(std::string_view text);
// "assessments enabled" on, "assessments disabled" off, otherwise unknown.
std::optional<bool> gatekeeper(std::string_view text);
// What follows the first "status: " begins with "enabled" (on) or
// "disabled" (off); otherwise, or without "status: ", unknown.
std::optional<bool> systemIntegrity(std::string_view text);
// firewalld's "--state" answer: "not running" off, "running" on, otherwise
// unknown. (The off test comes first: "not running" holds "running".)
std::optional<bool> firewalldState(std::string_view text);

// One value of the software-update settings: a Boolean, an integer, or
// something else (a text, a date, a list), which counts as on.
struct OtherValue {
  friend bool operator==(const OtherValue&, const OtherValue&) = default;
};
using UpdateValue = std::variant<bool, std::int64_t, OtherValue>;
using UpdatePreferences = std::map<std::string, UpdateValue, std::less<>>;

// (securityResponses, updates). A key is on when it is a true Boolean, a
// non-zero integer, missing or of another type. "AutomaticCheckEnabled" off
// gives (off, off); otherwise security responses need "CriticalUpdateInstall"
// and "ConfigDataInstall" on, updates "AutomaticallyInstallMacOSUpdates".
std::pair<bool, bool> updateSettings(const UpdatePreferences& preferences);

// The same four keys as APT's unattended upgrades set them, from the text of
// "apt-config dump": the package lists refreshed on a schedule
// ("APT::Periodic::Update-Package-Lists") is the automatic check; unattended
// upgrades on ("APT::Periodic::Unattended-Upgrade") with an origin of
// security updates installs the security fixes, with any other origin the
// system's updates. A setting that is absent is off. Nothing when the text
// holds no configuration line (empty, an error message).
std::optional<UpdatePreferences> aptUpdatePreferences(std::string_view dump);

// The rows of "systemextensionsctl list": tab-separated fields, "--- "
// category lines, the header and short lines skipped.
std::vector<core::SystemExtensionItem> systemExtensions(std::string_view text);
// The rows of "kmutil showloaded --list-only" that are not the system's own.
std::vector<core::SystemExtensionItem> kernelExtensions(std::string_view text);
std::optional<core::SystemExtensionItem> kernelExtension(std::string_view line);

}  // namespace SecurityParsing

}  // namespace ombrelith::protections
