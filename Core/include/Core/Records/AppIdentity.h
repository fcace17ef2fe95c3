#pragma once

// Whoever a figure belongs to: an app, a terminal, the system itself, or a
// bare executable that belongs to no app. Every per-app figure is keyed by the
// identity's `id`; equal ids mean the same app everywhere (history, alerts,
// settings), so code that means "the same app" compares ids, not identities.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct AppIdentity {
  enum class Kind { app, terminal, system, other };

  std::string id;
  std::string name;
  std::optional<std::string> bundleID;
  std::string iconKey;
  Kind kind = Kind::app;

  friend bool operator==(const AppIdentity&, const AppIdentity&) = default;

  // The machine itself: id "system", named after the running system
  // (systemName(), never translated).
  static AppIdentity system();
  // Processes of other people signed in: id "system:otherUsers", with a
  // localized name fixed at first use for the rest of the run.
  static AppIdentity otherUsers();
  // A process that belongs to no app: id "other:<name>", named after it.
  static AppIdentity other(std::string_view executableName);
};
OMBRELITH_RECORD(AppIdentity, id, name, bundleID, iconKey, kind);

OMBRELITH_JSON_CODING(AppIdentity);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::AppIdentity::Kind> {
  using K = ombrelith::core::AppIdentity::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 4> values{
      {{K::app, "app"}, {K::terminal, "terminal"}, {K::system, "system"}, {K::other, "other"}}};
};
