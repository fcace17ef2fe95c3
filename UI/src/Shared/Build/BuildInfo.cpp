/*
 * Describes the build and the machine and turns both into a mailto link for feedback. The build's
 * values come from macros, the machine's from Qt, the platform helpers and sysconf. The facts are
 * first written as lines, then joined with the version into a percent-encoded body. Without a
 * feedback address there is no link, and the machine is not looked at.
 */
#include "UI/Shared/Build/BuildInfo.h"

#include <unistd.h>

#include <QSysInfo>
#include <cmath>

#include "BuildValues.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Foundation/Texts.h"
#include "Platform/MachineIdentity.h"
#include "Platform/SystemFacts.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

namespace {

bool feedbackUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Encodes byte by byte, so a line break becomes %0A, a space %20 and a middle dot in UTF-8 %C2%B7.
// The bytes are read as unsigned because a negative one would give a wrong index into hex. The at
// sign is kept on request, for the recipient.
std::string feedbackEscaped(std::string_view text, bool keepAt = false) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (feedbackUnreserved(c) || (keepAt && c == '@')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string feedbackOrUnknown(std::string text) { return text.empty() ? "unknown" : text; }

}  // namespace

BuildInfo BuildInfo::of(std::string version, std::string build, std::string channel, std::string feedbackEmail) {
  BuildInfo info{std::move(version), std::move(build), std::move(channel), std::nullopt};
  // An empty address becomes no address at all, which is what url tests.
  if (!feedbackEmail.empty()) info.feedbackEmail = std::move(feedbackEmail);
  return info;
}

BuildInfo BuildInfo::current() {
  return of(OMBRELITH_BUILD_VERSION, OMBRELITH_BUILD_NUMBER, OMBRELITH_RELEASE_CHANNEL, OMBRELITH_FEEDBACK_EMAIL);
}

std::string BuildInfo::displayVersion() const { return channel.empty() ? version : version + " " + channel; }

FeedbackMachine FeedbackMachine::current() {
  FeedbackMachine machine;
  machine.systemName = platform::systemName();
  machine.systemVersion = QSysInfo::productVersion().toStdString();
  machine.kernel = platform::kernelRelease();
  machine.modelName = platform::machineModel();
  machine.architecture = QSysInfo::currentCpuArchitecture().toStdString();
  machine.processor = platform::processorBrand();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf answers -1 on failure, and then memoryBytes keeps its initial value. Both factors are
  // widened before multiplying: 4,194,304 pages of 4,096 bytes make 17,179,869,184 bytes, too many
  // for 32 bits.
  if (pages > 0 && pageSize > 0)
    machine.memoryBytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  // The interface shows English unless a catalog of the user's language was found.
  const auto& catalog = uiStrings();
  // The part before the underscore is kept, so de_DE gives de; a locale without one is taken
  // whole, since substr stops at the end of the text.
  machine.language = catalog.bundle().empty() ? "en" : catalog.locale().substr(0, catalog.locale().find('_'));
  if (machine.language.empty()) machine.language = "en";
  machine.locale = core::currentLocaleName();
  return machine;
}

std::vector<std::string> FeedbackDraft::lines(bool simulated, const FeedbackMachine& machine) {
  std::vector<std::string> out;
  std::string system = machine.systemName.empty() ? "Linux" : machine.systemName;
  // Qt answers "unknown" when it can't tell the version, and that word is kept out of the line.
  if (!machine.systemVersion.empty() && machine.systemVersion != "unknown") system += " " + machine.systemVersion;
  if (!machine.kernel.empty()) system += " (kernel " + machine.kernel + ")";
  out.push_back(std::move(system));
  // In the units every other byte figure uses; the draft is written in English.
  const auto memory = core::Formatters::bytes(machine.memoryBytes, "en_US");
  out.push_back(feedbackOrUnknown(machine.modelName) + " (" + feedbackOrUnknown(machine.architecture) + ") \u00b7 " +
                feedbackOrUnknown(machine.processor) + " \u00b7 " + memory);
  out.push_back("Language: " + (machine.language.empty() ? std::string("en") : machine.language) + " (" +
                machine.locale + ")");
  if (simulated) out.push_back("Simulated data is on");
  return out;
}

std::optional<std::string> FeedbackDraft::url(const std::vector<std::string>& lines, const BuildInfo& build) {
  if (!build.feedbackEmail) return std::nullopt;
  // The body opens with two line breaks, leaving room above the dash for the user's own words.
  // Encoding it whole also keeps an & in a machine name from starting a new field of the link.
  std::string body = "\n\n\u2014\nOmbrelith " + build.displayVersion() + " (" + build.build + ")";
  for (const auto& line : lines) body += "\n" + line;
  body += "\n";
  const std::string subject = "Ombrelith " + build.displayVersion() + " feedback";
  return "mailto:" + feedbackEscaped(*build.feedbackEmail, true) + "?subject=" + feedbackEscaped(subject) +
         "&body=" + feedbackEscaped(body);
}

std::optional<std::string> FeedbackDraft::url(const BuildInfo& build, const LiveMetrics* metrics) {
  if (!build.feedbackEmail) return std::nullopt;
  return url(lines(metrics && metrics->isSimulated(), FeedbackMachine::current()), build);
}

}  // namespace ombrelith::ui

// The build's values are macros of a header only this file reads; other
// files of the same batch must not see them.
#undef OMBRELITH_BUILD_VERSION
#undef OMBRELITH_BUILD_NUMBER
#undef OMBRELITH_RELEASE_CHANNEL
#undef OMBRELITH_FEEDBACK_EMAIL
