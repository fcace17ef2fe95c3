#pragma once

// The checkup brought to places the user sees without opening its page: one
// clickable line summing up the checkup (the Overview page and the tray
// popup), and the tray popup's notices under it: the apps keeping the
// computer awake and the accessory batteries. Each view loads its own copy
// when shown.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Core/Devices/SleepBlocker.h"
#include "Core/Records/SystemSample.h"
#include "Core/Rules/CheckupItem.h"
#include "UI/Shared/Checkup/CheckupServices.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

// The one-sentence summary of a checkup.
std::string checkupSummary(const std::vector<core::CheckupItem>& items);

namespace CheckupNotices {
inline constexpr std::size_t shownAccessories = 4;
// The first three titles, one per line.
std::string tooltip(const std::vector<core::CheckupItem>& items);
// Only blockers that keep the whole computer awake and are not the system's.
std::vector<core::SleepBlocker> shownBlockers(std::vector<core::SleepBlocker> blockers);
// "Keeping your computer awake: A and B", each app named once.
std::string blockersSentence(const std::vector<core::SleepBlocker>& blockers);
// Lowest level first, equal levels in the snapshot's order; at most four.
std::vector<core::PeripheralBattery> shownAccessoryList(const std::vector<core::PeripheralBattery>& all);
}  // namespace CheckupNotices

class CheckupLine : public QWidget {
  Q_OBJECT

 public:
  CheckupLine(CheckupPageServices services, std::function<void()> open, QWidget* parent = nullptr);

  const std::vector<core::CheckupItem>& items() const { return items_; }
  void showItems(std::vector<core::CheckupItem> items);
  void reload();
  QString sentence() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CheckupPageServices services_;
  std::vector<core::CheckupItem> items_;
  QHBoxLayout* row_ = nullptr;
  QLabel* sentence_ = nullptr;
  std::function<void()> open_;
  std::uint64_t load_ = 0;
};

class MenuBarNotices : public QWidget {
  Q_OBJECT

 public:
  MenuBarNotices(CheckupPageServices services, std::function<void()> openCheckup, QWidget* parent = nullptr);

  CheckupLine& checkupLine() const { return *line_; }
  const std::vector<core::SleepBlocker>& blockers() const { return blockers_; }
  void showBlockers(std::vector<core::SleepBlocker> blockers);
  bool showsBlockers() const;
  bool showsAccessories() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildBlockers();
  void rebuildAccessories();

  CheckupPageServices services_;
  CheckupLine* line_ = nullptr;
  QWidget* blockersRow_ = nullptr;
  QWidget* accessoriesRow_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  std::vector<core::SleepBlocker> blockers_;
  bool firstShow_ = true;  // the line loaded as it was made
};

}  // namespace ombrelith::ui
