#pragma once

// The app rows of the metric pages' cards: the app's icon, its name and a
// byte figure; a click opens the app's history sheet.

#include <QWidget>

#include "Core/Records/AppIdentity.h"

namespace ombrelith::ui {

class AppHistoryModel;

QWidget* cardAppBytesRow(AppHistoryModel& sheet, const core::AppIdentity& app, double bytes, double iconSize);
// Presents the app's history sheet.
void openCardAppHistory(AppHistoryModel& sheet, const core::AppIdentity& app);

}  // namespace ombrelith::ui
