#pragma once

// The per-app history sheet: the app's icon and name with the period
// picker, four figure tiles (time in front, processor, memory, crashes), its
// figures today beside its usual day, four small charts and the weekday by
// hour grid. It asks the model to load when shown and whenever the app or
// the period changes, shows progress until the model holds figures, then
// the history or an empty state. Done and Escape close it.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Core/Foundation/Date.h"
#include "UI/Shared/History/AppHistoryModel.h"

class QButtonGroup;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ombrelith::ui {

class AppHistorySheet : public QDialog {
  Q_OBJECT

 public:
  struct Loading {
    std::function<AppHistoryModel::Sources()> sources;
    AppHistoryModel::Runner runner;
    std::function<core::Date()> now;
  };
  enum class Content { progress, empty, history };

  AppHistorySheet(AppHistoryModel& model, Loading loading, QWidget* parent = nullptr);

  Content content() const;
  // The tiles' texts, left to right: title, value shown, caption.
  struct TileTexts {
    std::string title, value, caption;
    friend bool operator==(const TileTexts&, const TileTexts&) = default;
  };
  static std::vector<std::pair<TileTexts, std::optional<std::string>>> tiles(const AppHistoryModel::Loaded& loaded);
  QString headerName() const;
  int loadsAsked() const { return loadsAsked_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void loadIfNeeded(bool force);
  void showApp();
  void showLoaded();

  AppHistoryModel& model_;
  Loading loading_;
  std::optional<std::pair<std::optional<std::string>, AppHistoryModel::Span>> lastKey_;
  int loadsAsked_ = 0;
  QWidget* icon_ = nullptr;
  QLabel* name_;
  QLabel* subtitle_;
  QWidget* headerApp_;
  QButtonGroup* spans_;
  QStackedWidget* stack_;
  QScrollArea* scroll_;
};

}  // namespace ombrelith::ui
