/*
 * Shows a card that sets today's usage of each metric against its usual value, one grid column per
 * entry. The constructor turns every entry into three stacked labels: the metric's title, today's
 * figure and the usual line. The test in isMarked drives both the strain colour of today's figure
 * and the multiplier in the usual line, so the two normally appear together.
 */
#include "UI/Shared/Apps/UsualDayRow.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

std::string UsualDayRow::title(core::Metric metric) {
  switch (metric) {
    case core::Metric::cpu:
      return uiText("Processor");
    case core::Metric::memory:
      return uiText("Memory");
    default:
      return uiText("Power");
  }
}

std::string UsualDayRow::figure(core::Metric metric, double value) {
  if (metric == core::Metric::energy) return core::Formatters::power(value);
  // A negative reading is shown as zero memory.
  if (metric == core::Metric::memory) return core::Formatters::memory(std::max(value, 0.0));
  return core::Formatters::percent(value, 0);
}

// Both tests must hold. The floor keeps a tiny reading unmarked even when it is many times the
// usual one, and with a usual value of 0 the floor alone decides, since the ratio test then passes
// for any reading from 0 up.
bool UsualDayRow::isMarked(const core::UnusualUsage& usage) {
  return usage.today >= core::Baselines::floor(usage.metric) && usage.today >= usage.usual * core::Baselines::ratio;
}

std::string UsualDayRow::usualLine(const core::UnusualUsage& usage) {
  const auto usual = figure(usage.metric, usage.usual);
  // The check for a positive usual value guards the division below. A processor reading of 31
  // against a usual 10 that counts as marked gives round(3.1) = 3, so the line ends in 3×.
  if (usage.usual > 0 && isMarked(usage)) {
    const auto times = static_cast<std::int64_t>(std::round(usage.today / usage.usual));
    return uiText("usually %@ · %@×", usual, core::Formatters::number(static_cast<double>(times), 0));
  }
  return uiText("usually %@", usual);
}

UsualDayRow::UsualDayRow(std::vector<core::UnusualUsage> usual, QWidget* parent) : QWidget(parent) {
  const auto scheme = desktopColorScheme();
  const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(8);
  column->addWidget(cardLabel(uiText("Today and its usual day"), Tokens::Typography::subheadlineSemibold(), false));
  auto* row = new QGridLayout;
  row->setHorizontalSpacing(16);
  row->setVerticalSpacing(2);
  for (int at = 0; at < static_cast<int>(usual.size()); ++at) {
    const auto& usage = usual[static_cast<std::size_t>(at)];
    // Equal stretch gives the metrics equal shares of the spare width, whatever the length of
    // their texts.
    row->setColumnStretch(at, 1);
    row->addWidget(cardLabel(title(usage.metric), Tokens::Typography::subheadline(), true), 0, at);
    auto* today = cardLabel(figure(usage.metric, usage.today), cardDigitsFont(Tokens::Typography::headline()), false);
    if (isMarked(usage)) {
      auto strained = today->palette();
      strained.setColor(QPalette::WindowText,
                        Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
      today->setPalette(strained);
    }
    row->addWidget(today, 1, at);
    row->addWidget(cardLabel(usualLine(usage), Tokens::Typography::subheadline(), true), 2, at);
  }
  column->addLayout(row);
}

void UsualDayRow::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
