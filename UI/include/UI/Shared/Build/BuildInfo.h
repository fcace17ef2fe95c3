#pragma once

// What the program says about its own build (the version texts of the About
// panel, the settings and the feedback mail), the product's two web
// addresses, and the feedback mail: a "mailto:" address with a prepared
// subject and a body describing this computer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Record.h"
#include "UI/Foundation/ProductLinks.h"

namespace ombrelith::ui {

class LiveMetrics;

struct BuildInfo {
  std::string version;
  std::string build;
  std::string channel;  // "beta"; empty for a release
  std::optional<std::string> feedbackEmail;
  friend bool operator==(const BuildInfo&, const BuildInfo&) = default;

  // An empty feedback address counts as none.
  static BuildInfo of(std::string version, std::string build, std::string channel, std::string feedbackEmail);
  // This program's, as its build was configured.
  static BuildInfo current();

  // The version, then a space and the channel when there is one.
  std::string displayVersion() const;
};
OMBRELITH_RECORD(BuildInfo, version, build, channel, feedbackEmail);

// What the feedback mail says about this computer.
struct FeedbackMachine {
  std::string systemName;     // "Debian GNU/Linux"
  std::string systemVersion;  // "12"
  std::string kernel;         // "6.1.0-18-amd64"
  std::string modelName;      // the firmware's product name
  std::string architecture;   // "x86_64"
  std::string processor;      // the processor's brand
  std::uint64_t memoryBytes = 0;
  std::string language;  // the language the interface shows, "en"
  std::string locale;    // "en_US"
  friend bool operator==(const FeedbackMachine&, const FeedbackMachine&) = default;

  static FeedbackMachine current();
};
OMBRELITH_RECORD(FeedbackMachine, systemName, systemVersion, kernel, modelName, architecture, processor, memoryBytes,
                 language, locale);

namespace FeedbackDraft {
// The lines describing the computer, and "Simulated data is on" when the
// figures shown are simulated.
std::vector<std::string> lines(bool simulated, const FeedbackMachine& machine);
// The mail's address, none without a feedback address. Every byte of the
// address, the subject and the body other than letters, digits and "-._~"
// (and the address's "@") is percent-encoded, so no text can add a header or
// a recipient.
std::optional<std::string> url(const std::vector<std::string>& lines, const BuildInfo& build);
// The same for this computer; simulated as the live model shows (false
// without one, as from the Help menu).
std::optional<std::string> url(const BuildInfo& build, const LiveMetrics* metrics);
}  // namespace FeedbackDraft

}  // namespace ombrelith::ui
