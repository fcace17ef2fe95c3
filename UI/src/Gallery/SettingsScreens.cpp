// The settings window's screens for the gallery, from the demonstration data:
// the window on each of its seven tabs, the Alerts pane further down, the
// first-run sheet and the command-line tool's install sheet.

#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Settings/CommandLineToolSettings.h"
#include "UI/Pages/Settings/HistorySettings.h"
#include "UI/Pages/Settings/OnboardingView.h"
#include "UI/Pages/Settings/SettingsView.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactorySettings.h"

namespace ombrelith::ui {

namespace {

// Where an install puts the command-line program (the gallery needs no file
// there: the window only shows the path).
constexpr const char* screensToolPath = "/usr/lib/ombrelith/ombrelith";

// The window on a tab, at its tallest or, with `atDefaultSize`, at the size
// it opens at.
QImage screensSettingsTab(ScreenStage& stage, SettingsTab tab, double scrolled, bool atDefaultSize = false) {
  (void)stage.preferences().setText(PreferenceKey::settingsTab, core::toString(tab));
  ShortcutStore shortcuts(stage.preferences());
  SettingsView view(settingsServices(stage.services()), stage.customization(), shortcuts, std::string(screensToolPath));
  if (!atDefaultSize) view.resize(SettingsView::windowWidth, SettingsView::tallestHeight);
  view.show();
  settleScreenEvents();
  if (scrolled > 0)
    if (auto* tabs = view.tabs())
      if (auto* scroll = tabs->currentWidget()->findChild<QScrollArea*>()) {
        auto* bar = scroll->verticalScrollBar();
        bar->setValue(static_cast<int>(bar->maximum() * scrolled));
      }
  return stage.grab(view);
}

}  // namespace

void addSettingsScreens(ScreenList& list) {
  // The History pane of the settings, under the History page's screens where
  // the gallery has always listed it.
  list.push_back({"history", "settings", {1}, [](ScreenStage& stage) {
                    HistorySettings pane(settingsServices(stage.services()));
                    pane.resize(560, 480);
                    return stage.grab(pane);
                  }});
  for (const auto tab : core::allCases<SettingsTab>())
    list.push_back({"settings-window", std::string(core::toString(tab)), {1}, [tab](ScreenStage& stage) {
                      return screensSettingsTab(stage, tab, 0);
                    }});
  for (const auto& [state, tab, at] :
       {std::tuple{"general-bottom", SettingsTab::general, 1.0}, std::tuple{"alerts-middle", SettingsTab::alerts, 0.5},
        std::tuple{"alerts-bottom", SettingsTab::alerts, 1.0}})
    list.push_back({"settings-window", state, {1}, [tab = tab, at = at](ScreenStage& stage) {
                      return screensSettingsTab(stage, tab, at);
                    }});
  list.push_back({"settings-window", "customize-default-size", {1}, [](ScreenStage& stage) {
                    return screensSettingsTab(stage, SettingsTab::customize, 0, true);
                  }});
  list.push_back({"settings-window", "onboarding", {1}, [](ScreenStage& stage) {
                    OnboardingView sheet(settingsServices(stage.services()), [] {});
                    sheet.resize(OnboardingView::sheetWidth, OnboardingView::tallestHeight);
                    return stage.grab(sheet);
                  }});
  list.push_back({"settings-window", "install-sheet", {1}, [](ScreenStage& stage) {
                    CommandLineInstallSheet sheet(screensToolPath);
                    sheet.adjustSize();
                    return stage.grab(sheet);
                  }});
}

}  // namespace ombrelith::ui
