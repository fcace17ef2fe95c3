#pragma once

// One installed developer tool, runtime, package or app, as the developer
// inventory reports it.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Developer/Runtime.h"
#include "Core/Developer/Vulnerability.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct InstalledSoftware {
  enum class Origin {
    homebrew,
    homebrewCask,
    pyenv,
    nvm,
    fnm,
    volta,
    rbenv,
    asdf,
    mise,
    apple,           // comes with the system or its developer tools
    homebrewItself,  // the package manager itself
    appUpdater,      // an app, listed for the update framework inside it
  };

  // The package manager's deprecated or disabled state.
  struct Deprecation {
    bool disabled = false;              // disabled, not only deprecated
    std::optional<std::string> reason;  // the package manager's reason word ("unsupported")
    friend bool operator==(const Deprecation&, const Deprecation&) = default;
  };

  std::string name;  // "python@3.12", a cask, "Homebrew", an app's name
  std::string version;
  std::optional<std::string> latest;  // a newer version, when one is known
  Origin origin = Origin::homebrew;
  bool onRequest = false;  // installed by the user, not only as a dependency
  std::optional<Deprecation> deprecation;
  std::optional<Runtime> runtime;
  std::vector<Vulnerability> vulnerabilities;
  std::optional<std::string> component;  // the part the vulnerabilities concern
  std::optional<std::string> path;

  // The runtime's name and cycle ("Python 3.12") for a runtime, else the name.
  std::string title() const;
  // The runtime's name or the name, a blank and the version.
  std::string titleWithVersion() const;
  // Origin, ":", name, "@", version ("homebrew:python@3.12@3.12.4").
  std::string id() const;
  // For a versioned runtime formula ("postgresql@14"), the unversioned one.
  std::optional<std::string> replacementFormula() const;

  friend bool operator==(const InstalledSoftware&, const InstalledSoftware&) = default;
};
OMBRELITH_RECORD(InstalledSoftware::Deprecation, disabled, reason);
OMBRELITH_RECORD(InstalledSoftware, name, version, latest, origin, onRequest, deprecation, runtime, vulnerabilities,
                 component, path);

// The inventory of one check.
struct SoftwareInventory {
  std::vector<InstalledSoftware> items;
  std::optional<Date> checkedAt;       // when the check ran; none without one
  std::vector<std::string> unchecked;  // names of items the check did not cover

  friend bool operator==(const SoftwareInventory&, const SoftwareInventory&) = default;
};

// Exactly the formulae the user confirmed for upgrade, and when.
struct UpgradeConfirmation {
  std::vector<std::string> formulae;
  Date confirmedAt;

  friend bool operator==(const UpgradeConfirmation&, const UpgradeConfirmation&) = default;
};

// How an upgrade run ended.
struct UpgradeResult {
  bool succeeded = false;  // only when the run ended successfully
  std::string output;      // the end of the run's output, for the user

  friend bool operator==(const UpgradeResult&, const UpgradeResult&) = default;
};

OMBRELITH_RECORD(SoftwareInventory, items, checkedAt, unchecked);
OMBRELITH_RECORD(UpgradeConfirmation, formulae, confirmedAt);
OMBRELITH_RECORD(UpgradeResult, succeeded, output);

OMBRELITH_JSON_CODING(InstalledSoftware::Deprecation);
OMBRELITH_JSON_CODING(InstalledSoftware);
OMBRELITH_JSON_CODING(SoftwareInventory);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::InstalledSoftware::Origin> {
  using O = ombrelith::core::InstalledSoftware::Origin;
  static constexpr std::array<std::pair<O, std::string_view>, 12> values{{{O::homebrew, "homebrew"},
                                                                          {O::homebrewCask, "homebrewCask"},
                                                                          {O::pyenv, "pyenv"},
                                                                          {O::nvm, "nvm"},
                                                                          {O::fnm, "fnm"},
                                                                          {O::volta, "volta"},
                                                                          {O::rbenv, "rbenv"},
                                                                          {O::asdf, "asdf"},
                                                                          {O::mise, "mise"},
                                                                          {O::apple, "apple"},
                                                                          {O::homebrewItself, "homebrewItself"},
                                                                          {O::appUpdater, "appUpdater"}}};
};
