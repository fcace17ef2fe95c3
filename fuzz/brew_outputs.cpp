// What the package manager prints, as the installed-software source reads it:
// the installed-package document, the vulnerability report, an upgrade dry
// run and the version line, and dpkg's status and version of a system
// package; and the service job descriptions and systemd units it installs
// with their file names, as the services source reads them. The output is another program's:
// any bytes must give a list, an absent result or nothing, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/ProcessFiles.h"
#include "Projects/HomebrewServices.h"
#include "Projects/InstalledSoftwareParsing.h"
#include "Projects/LiveInstalledSoftware.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace Parsing = ombrelith::projects::InstalledSoftwareParsing;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& item : Parsing::installed(text)) (void)Parsing::updateCommand(item);
  if (auto scan = Parsing::vulnerabilityScan(text))
    for (const auto& [name, found] : scan->found)
      if (found.empty()) std::abort();  // a package is listed only with findings
  for (const auto& line : Parsing::upgradeLines(text))
    if (line.find(" → ") == std::string::npos) std::abort();
  (void)ombrelith::projects::LiveInstalledSoftware::homebrewVersion(text);
  if (auto version = ombrelith::projects::LiveInstalledSoftware::installedPackageVersion(text))
    if (version->empty()) std::abort();
  namespace Services = ombrelith::projects::HomebrewServiceRules;
  (void)Services::program(text);
  if (auto formula = Services::formula(text)) {
    if (formula->empty()) std::abort();  // a name without a formula is no service
    ombrelith::projects::HomebrewService service;
    service.formula = *formula;
    (void)service.stopCommand();
  }
  namespace Units = ombrelith::projects::HomebrewUnits;
  if (auto program = Units::program(text); program && program->empty()) std::abort();
  if (auto formula = Units::formula(text); formula && formula->empty()) std::abort();
  return 0;
}
