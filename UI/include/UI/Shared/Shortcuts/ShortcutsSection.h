#pragma once

// The settings section of the global keyboard shortcuts: quick search, the
// keyboard lock and Stay Awake, then the page shortcuts under "Open a page",
// and "Back to the Defaults" while any shortcut differs from the built-in
// ones. A row whose shortcut another app holds says so under its title.

#include <QWidget>
#include <map>
#include <string>

#include "UI/Shared/Shortcuts/ShortcutStore.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace ombrelith::ui {

class ShortcutRecorder;

class ShortcutsSection : public QWidget {
  Q_OBJECT

 public:
  explicit ShortcutsSection(ShortcutStore& store, QWidget* parent = nullptr);

  bool showsPages() const;
  void setShowsPages(bool shows);

  ShortcutRecorder* recorder(const ShortcutAction& action) const;
  QLabel* takenWarning(const ShortcutAction& action) const;
  // What the shortcuts do, or why the desktop lets none of them work.
  QLabel* footer() const { return footer_; }
  QPushButton* resetButton() const { return reset_; }

 private:
  void addRow(QWidget* container, const ShortcutAction& action);
  void refresh();

  ShortcutStore& store_;
  QToolButton* pagesToggle_ = nullptr;
  QWidget* pages_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* footer_ = nullptr;
  std::map<std::string, ShortcutRecorder*> recorders_;
  std::map<std::string, QLabel*> warnings_;
};

}  // namespace ombrelith::ui
