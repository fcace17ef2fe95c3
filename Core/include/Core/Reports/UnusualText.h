#pragma once

// An app out of the ordinary today, in words: a localized sentence for the
// lists, alerts and spoken summaries, a plain English one for the assistant,
// and the figure texts other pages share.

#include <string>

#include "Core/Records/Metric.h"
#include "Core/Rules/Baselines.h"

namespace ombrelith::core::UnusualText {

// Power for energy, memory for memory, a whole percent for anything else.
std::string figure(Metric metric, double value);

// "2.4 GB of memory today, 6× its usual 400 MB", or when the app usually
// shows almost nothing "35% of the processor today; it's usually idle".
std::string detail(const UnusualUsage& usage);

// "power 3.2 W, 8× its usual 0.40 W" or "memory 2.4 GB, usually next to
// nothing"; never translated.
std::string english(const UnusualUsage& usage);

}  // namespace ombrelith::core::UnusualText
