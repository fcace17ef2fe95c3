#pragma once

// Uses of the privacy sensors and the changes between them. A SensorUse is one
// sensor held by one app (or by an app the system did not name); a
// SensorChange says that from a moment on exactly this set of uses was active.
// Changes are the only sensor records that are stored, in the text form
// below; sessions and moments are computed from them when asked for.
//
// Text form of a use: "<code>:<app>", for example "cam:us.zoom.xos" or "mic:"
// without app. The system's sensor-indicator log names uses the same way.
// Text form of a change: the texts of its uses in code-point order, joined by
// "," (the empty text for no use).

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Privacy/PrivacySensor.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

struct SensorUse {
  PrivacySensor sensor = PrivacySensor::camera;
  // The app as the system's log names it, as a rule its bundle identifier;
  // absent when the system did not say which app.
  std::optional<std::string> app;

  // The use's text form. A "," in the app text would split a stored change
  // into a further, forged use, so it is written as a full-width comma
  // (U+FF0C), which reading never takes for a separator. An empty app is
  // written like an absent one.
  std::string code() const;

  // Reads one use: split at the first ":", a sensor code before it, the rest
  // (which may hold further ":") as the app, empty meaning absent. Anything
  // else gives no use.
  static std::optional<SensorUse> fromCode(std::string_view text);

  // What a "," in an app text is written as.
  static constexpr std::string_view commaReplacement = "\xEF\xBC\x8C";

  friend bool operator==(const SensorUse&, const SensorUse&) = default;
  friend auto operator<=>(const SensorUse&, const SensorUse&) = default;
};
OMBRELITH_RECORD(SensorUse, sensor, app);

OMBRELITH_JSON_CODING(SensorUse);

struct SensorChange {
  Date at;                       // from when the set was active
  std::set<SensorUse> active;    // every use active until the next change; empty: none

  // The change's text form; the time is kept apart from it.
  std::string encoded() const;

  // Reads a change's text: pieces between "," (empty pieces skipped), each
  // read as a use; pieces that give no use are dropped. Never fails.
  static SensorChange fromEncoded(Date at, std::string_view text);

  friend bool operator==(const SensorChange&, const SensorChange&) = default;
};
OMBRELITH_RECORD(SensorChange, at, active);

// Which sensors the devices show in use, and what the system recorded.
class SensorActivitySource {
 public:
  virtual ~SensorActivitySource() = default;
  // The sensors in use at this moment; cheap, so it can be asked often.
  virtual std::set<PrivacySensor> sensorsInUse() = 0;
  // The changes the system recorded between two dates, or nothing when its
  // record could not be read.
  virtual std::optional<std::vector<SensorChange>> read(Date from, Date to) = 0;
};

// Where sensor changes are kept, one per time.
class SensorHistoryStore {
 public:
  virtual ~SensorHistoryStore() = default;
  // Stores each change under its time; a change at a stored time replaces it.
  virtual std::expected<void, StoreError> saveChanges(const std::vector<SensorChange>& changes) = 0;
  // In ascending time: the last stored change before `from` (when there is
  // one), so the state in effect at `from` is known, then every stored
  // change after it and before `to`.
  virtual std::expected<std::vector<SensorChange>, StoreError> changes(Date from, Date to) = 0;
  // The change with the latest time, or nothing when none is stored.
  virtual std::expected<std::optional<SensorChange>, StoreError> latest() = 0;
};

}  // namespace ombrelith::core
