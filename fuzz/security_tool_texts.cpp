// What the security readers' tools print (firewalld's state, "apt-config
// dump", system and kernel extension listings, Safari's plug-in listing, the
// profiles tool's listings,
// the journal's JSON export), a Firefox "extensions.json" and the kernel's
// protection files, read by the same rules the readers use.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/ProtectionFacts.h"
#include "Protections/BrowserExtensionReading.h"
#include "Protections/ProfilesParsing.h"
#include "Protections/SecurityParsing.h"
#include "Protections/UnlockJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::protections;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)SecurityParsing::fileVault(text);
  (void)SecurityParsing::gatekeeper(text);
  (void)SecurityParsing::systemIntegrity(text);
  (void)SecurityParsing::firewalldState(text);
  if (auto preferences = SecurityParsing::aptUpdatePreferences(text)) {
    // Security fixes are never on while the automatic check is off.
    const auto [responses, updates] = SecurityParsing::updateSettings(*preferences);
    const auto check = preferences->find("AutomaticCheckEnabled");
    if (check != preferences->end() && check->second == SecurityParsing::UpdateValue(false) && (responses || updates))
      std::abort();
  }
  for (const auto& item : SecurityParsing::systemExtensions(text))
    if (item.identifier.empty() && item.name.empty()) std::abort();
  for (const auto& item : SecurityParsing::kernelExtensions(text))
    if (item.identifier.find('.') == std::string::npos || item.identifier.starts_with("com.apple.")) std::abort();
  for (const auto& listing : BrowserExtensionReading::safariListings(text))
    if (listing.path.empty()) std::abort();
  for (const auto& extension : BrowserExtensionReading::firefoxAddons(std::string(text)))
    if (extension.browser != ombrelith::core::Browser::firefox) std::abort();
  if (auto profiles = ProfilesParsing::configurationProfiles(text))
    for (const auto& profile : *profiles)
      if (profile.identifier.empty()) std::abort();
  (void)ProfilesParsing::enrollment(text);
  (void)ProfilesParsing::installationDate(text);
  const auto entries = UnlockJournal::entries(text);
  for (const auto& entry : entries)
    if (entry.message.size() > UnlockJournal::messageBytes) std::abort();
  // Every program counts as the system's, so that the fuzzer reaches past
  // the disk's check into the messages.
  const UnlockJournal::Reader reader{"1000", [](std::string_view) { return true; }};
  const auto unlocks = UnlockJournal::reading(entries, reader);
  if (unlocks.unlocks.size() + unlocks.failures.size() > entries.size()) std::abort();
  (void)ombrelith::platform::secureBootFromVariable(text);
  (void)ombrelith::platform::lockdownFromText(text);
  (void)ombrelith::platform::apparmorProfileModes(text);
  return 0;
}
