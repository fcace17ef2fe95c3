#pragma once

// The History page builds the insight card of each of its sections here
// and hands the cards that stay on the page a store that replaced theirs.

#include <QWidget>
#include <memory>

#include "Core/Foundation/Preferences.h"
#include "Core/Records/HistoryStores.h"
#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

enum class HistoryCard;

struct HistoryCardInputs {
  PageServices& services;
  AppHistoryModel& appHistory;
  core::Preferences& preferences;
  const MacReportsReader& macReports;
  core::HistoryRange range;
  bool sleepLevels = false;  // the sleep card reads battery levels
};

// The insight card of a section; nullptr where the page shows a plain card.
QWidget* makeHistoryCard(HistoryCard card, const HistoryCardInputs& inputs);
// Hands a card that stays on the page the store that replaced the one it
// was built with, in the protocol it reads; the generation bump that comes
// with a replaced store then reloads it. Cards that reach the store through
// the services need nothing.
void followHistoryStore(QWidget* card, HistoryCard kind, const std::shared_ptr<core::HistoryStore>& store,
                        bool sleepLevels);

}  // namespace ombrelith::ui
