/*
 * Composes the main window's subtitle from the live snapshot and hands it to a callback when the
 * words change. The free function works from its arguments alone; the object calls it on each
 * snapshot change and remembers the last text it passed on.
 */
#include "UI/Shell/LiveSubtitle.h"

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

std::string liveSubtitleText(const core::Snapshot* snapshot, bool isSimulated, bool screenshotMode) {
  const bool simulatedLabel = isSimulated && !screenshotMode;
  if (!snapshot) return simulatedLabel ? uiText("Simulated data") : std::string();
  static constexpr std::string_view separator = " \u00B7 ";
  // With 12 apps and 340 processes the counts read "12 apps · 340 processes". Simulated data puts
  // its label in front and leaves out the uptime.
  std::string counts = uiPlural("%lld app", "%lld apps", static_cast<std::int64_t>(snapshot->apps.size()));
  counts += separator;
  counts += uiPlural("%lld process", "%lld processes", snapshot->processCount);
  if (simulatedLabel) return uiText("Simulated data") + std::string(separator) + counts;
  // Translator: main window subtitle, the system uptime.
  return counts + std::string(separator) + uiText("Up %@", core::Formatters::duration(snapshot->system.uptime));
}

LiveSubtitle::LiveSubtitle(LiveMetrics& metrics, bool screenshotMode, std::function<void(const std::string&)> show,
                           QObject* parent)
    : QObject(parent), metrics_(metrics), screenshotMode_(screenshotMode), show_(std::move(show)) {
  // A source switch (demonstration on or off) clears the snapshot, which is
  // announced, so one signal covers both inputs.
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, &LiveSubtitle::refresh);
  refresh();
}

void LiveSubtitle::refresh() {
  auto text = liveSubtitleText(metrics_.snapshot().get(), metrics_.isSimulated(), screenshotMode_);
  // Before the first call text_ is empty too, so shown_ is needed to let an empty first text
  // through to the receiver.
  if (shown_ && text == text_) return;
  text_ = std::move(text);
  shown_ = true;
  if (show_) show_(text_);
}

}  // namespace ombrelith::ui
