/*
 * Reads the stored figure choices from the preferences as one value, and turns the set of hidden
 * overview rows into comma-separated text and back. Stored names that are no longer known cause no
 * error: a choice falls back to automatic, and a row name is dropped.
 */
#include "UI/Foundation/FigureChoices.h"

#include "Foundation/Texts.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {

namespace {

template <class Choice>
Choice storedFigureChoice(const core::Preferences& defaults, std::string_view key) {
  const auto text = defaults.text(key);
  return text ? core::fromString<Choice>(*text).value_or(Choice::automatic) : Choice::automatic;
}

// Has to hold the same keys that StoredFigureChoices::value() reads. A key missing here would
// still be read, but observers would not hear of its changes.
constexpr std::string_view figureChoiceKeys[] = {PreferenceKey::memoryFigure, PreferenceKey::networkFigure,
                                                 PreferenceKey::diskFigure, PreferenceKey::batteryFigure,
                                                 PreferenceKey::temperatureFigure};

}  // namespace

FigureChoices StoredFigureChoices::value() const {
  return {storedFigureChoice<MemoryFigure>(defaults_, PreferenceKey::memoryFigure),
          storedFigureChoice<NetworkFigure>(defaults_, PreferenceKey::networkFigure),
          storedFigureChoice<DiskFigure>(defaults_, PreferenceKey::diskFigure),
          storedFigureChoice<BatteryFigure>(defaults_, PreferenceKey::batteryFigure),
          storedFigureChoice<TemperatureFigure>(defaults_, PreferenceKey::temperatureFigure)};
}

// Each key gets a subscription of its own with a copy of the same callback. The callback isn't
// told which key changed, so it has to read value() again.
std::vector<core::Preferences::Subscription> StoredFigureChoices::observe(std::function<void()> changed) const {
  std::vector<core::Preferences::Subscription> subscriptions;
  for (std::string_view key : figureChoiceKeys)
    subscriptions.push_back(defaults_.observe(std::string(key), [changed](const std::string&) { changed(); }));
  return subscriptions;
}

std::string overviewRowTitle(OverviewRow row) {
  switch (row) {
    case OverviewRow::uptime:
      return uiText("Uptime");
    case OverviewRow::temperature:
      return uiText("Temperature");
    default:
      break;
  }
  // The other six share their names with the metric tabs.
  const auto tab = MetricTabs::fromName(core::toString(row));
  // A row without a matching tab shows its raw name.
  return tab ? MetricTabs::title(*tab) : std::string(core::toString(row));
}

// Pieces are matched as they stand, without trimming, and duplicates collapse in the set. After a
// trailing comma nothing is left, which ends the loop.
std::set<OverviewRow> hiddenOverviewRows(std::string_view text) {
  std::set<OverviewRow> rows;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    if (auto row = core::fromString<OverviewRow>(piece)) rows.insert(*row);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return rows;
}

std::string hiddenOverviewRowsText(const std::set<OverviewRow>& rows) {
  std::string text;
  // Walking all cases rather than the set keeps the text in the order of allCases().
  for (OverviewRow row : core::allCases<OverviewRow>()) {
    if (!rows.contains(row)) continue;
    if (!text.empty()) text += ',';
    text += core::toString(row);
  }
  return text;
}

}  // namespace ombrelith::ui
