#pragma once

// What each software update of the last 30 days changed: one row per
// measured update (processor, memory or power of its app, or of the whole
// computer for a system update, before beside after) and one per update
// still waiting for days of use. Shows the hub's update model, refreshing it
// on first showing and for every new history generation, or a model of its
// own that it never refreshes. A row of an app's update opens that app's
// history.

#include <QWidget>
#include <string>

#include "Core/Reports/UpdateImpact.h"
#include "UI/Foundation/Tokens.h"

class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;
class PageServices;
class UpdatesModel;

class AfterUpdatesCard : public QWidget {
 public:
  enum class Tone { secondary, strain, good };

  AfterUpdatesCard(PageServices& services, AppHistoryModel& appHistory, UpdatesModel* model = nullptr,
                   QWidget* parent = nullptr);

  // "Memory 1.2 GB → 1.6 GB (+33%)", or "About the same as before".
  static std::string changeText(const core::UpdateImpact& impact);
  // How the trailing text is coloured: by the direction of the notable change.
  static Tone tone(const core::UpdateImpact& impact);

  UpdatesModel& model() const { return model_; }
  // The rows shown, impacts first (for tests).
  int rowCount() const { return rows_; }
  bool showsEmptyText() const { return empty_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void rebuild();
  QWidget* row(const core::InstalledUpdate& update, const std::string& trailing, Tone tone, bool waiting);

  PageServices& services_;
  AppHistoryModel& appHistory_;
  UpdatesModel& model_;
  bool ownModel_;
  QVBoxLayout* content_;
  int rows_ = 0;
  bool empty_ = false;
};

}  // namespace ombrelith::ui
