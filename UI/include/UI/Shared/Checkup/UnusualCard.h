#pragma once

// The Overview's card "Out of the ordinary today": the apps far above their
// usual day, each opening its history. With nothing to show it takes no
// space. It refreshes the shared model when shown and when the history
// generation changes, even while it shows a given sample.

#include <QWidget>
#include <optional>
#include <vector>

#include "Core/Rules/Baselines.h"

class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;
class PageServices;
class UnusualModel;

class UnusualCard : public QWidget {
  Q_OBJECT

 public:
  // Rows open their app's history in `appHistory`.
  UnusualCard(UnusualModel& model, const PageServices& services, AppHistoryModel& appHistory,
              std::optional<std::vector<core::UnusualUsage>> sample = std::nullopt, QWidget* parent = nullptr);

  int rowCount() const { return rows_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void refresh();

  UnusualModel& model_;
  const PageServices& services_;
  AppHistoryModel& appHistory_;
  std::optional<std::vector<core::UnusualUsage>> sample_;
  QVBoxLayout* column_ = nullptr;
  int rows_ = 0;
};

}  // namespace ombrelith::ui
