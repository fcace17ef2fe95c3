#pragma once

// The Checkup page: the checkup's findings as a list to act on, what is
// worth doing soon, then what is worth knowing. A click on a finding takes
// the user where it can be dealt with. The page gathers again every 300
// seconds (counted through sleep) while it is on screen, and at once when
// the history generation changes.

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Rules/CheckupItem.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Checkup/CheckupGathering.h"
#include "UI/Shared/Checkup/CheckupServices.h"

class QScrollArea;

namespace ombrelith::ui {


namespace CheckupPage {

inline constexpr double lookAgainSeconds = 300;

std::string_view symbol(core::CheckupItem::Area area);
QColor tint(core::CheckupItem::Area area, ColorScheme scheme);
// "Worth doing soon" for the attention items, else "Worth knowing".
std::string sectionTitle(bool attention);

// Where a finding's click leads outside the app.
struct Openers {
  std::function<void()> trash;    // the freedesktop Trash
  std::function<void()> updates;  // the desktop's software updater, where installed
};
Openers desktopOpeners();

// Acts on a finding's area: selects a page, a History section or a clean-up,
// opens a sheet or the Settings window, or hands over to the desktop.
void open(const CheckupPageServices& services, core::CheckupItem::Area area, const Openers& openers);

}  // namespace CheckupPage

class CheckupView : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    CheckupGathering::Options gathering;
    CheckupPage::Openers openers = CheckupPage::desktopOpeners();
    // False: the page shows only what showItems() gives it and never gathers
    // (the gallery's fixed looks).
    bool gathers = true;
  };

  explicit CheckupView(CheckupPageServices services, QWidget* parent = nullptr);
  CheckupView(CheckupPageServices services, Options options, QWidget* parent = nullptr);
  ~CheckupView() override;

  // Absent until the first gathering of this appearance ends.
  const std::optional<std::vector<core::CheckupItem>>& items() const { return items_; }
  // Shows a list at once, as a finished gathering would (renders, tests).
  void showItems(std::vector<core::CheckupItem> items);
  // Starts a gathering now (also what each look of the loop does).
  void lookAgain();
  std::vector<std::string> sectionTitles() const { return sectionTitles_; }

 signals:
  void itemsChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();
  void scheduleNext(std::uint64_t loop);

  CheckupPageServices services_;
  Options options_;
  std::optional<std::vector<core::CheckupItem>> items_;
  QScrollArea* scroll_ = nullptr;
  std::vector<std::string> sectionTitles_;
  std::uint64_t loop_ = 0;  // the running loop; an older loop's wake-up does nothing
  bool gathering_ = false;
};

}  // namespace ombrelith::ui
