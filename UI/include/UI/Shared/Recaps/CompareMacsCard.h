#pragma once

// The views of the comparison of two computers: the History page's card with
// its two actions (save this computer's report, open another's), the file
// choosers, the sheet that shows the two side by side and the alert of a
// file that is no report. All follow CompareMacsModel's flags.

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Core/Reports/MacProfile.h"

class QFileDialog;
class QGridLayout;
class QMessageBox;
class QVBoxLayout;

namespace ombrelith::ui {

class CompareMacsModel;
class PageServices;

// One compared figure, both sides as text, and the side shown in bold.
struct MacComparisonRow {
  enum class Side { thisMac, otherMac };

  std::string title;
  std::string thisMac;
  std::string otherMac;
  std::optional<Side> higher;

  friend bool operator==(const MacComparisonRow&, const MacComparisonRow&) = default;

  // Ten rows, eleven when both computers have an on-battery share.
  static std::vector<MacComparisonRow> rows(const core::MacProfile& thisMac, const core::MacProfile& otherMac);
  // The side whose value is higher by more than a fifth of the larger.
  static std::optional<Side> higherSide(double thisValue, double otherValue);
  // A byte count as memory, held within 0 and 10^18 bytes.
  static std::string memoryText(double bytes);
};

class CompareMacsSheet : public QDialog {
 public:
  static constexpr int width = 640;

  explicit CompareMacsSheet(CompareMacsModel& model, QWidget* parent = nullptr);
  // "Two computers, the last 30 days each".
  static std::string title(std::int64_t days);
  // "ThinkPad X1 · Intel Core i7 · 16 GB".
  static std::string subtitle(const core::MacProfile& profile);

 private:
  void rebuild();
  void fitHeight();

  CompareMacsModel& model_;
  QVBoxLayout* content_;
};

class CompareMacsCard : public QWidget {
 public:
  CompareMacsCard(PageServices& services, CompareMacsModel& model, QWidget* parent = nullptr);

  CompareMacsSheet* sheet() const;
  QMessageBox* alert() const;
  QFileDialog* chooser() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showSaveChooser();
  void showOpenChooser();
  void followPresented();
  void followProblem();

  PageServices& services_;
  CompareMacsModel& model_;
  QPointer<CompareMacsSheet> sheet_;
  QPointer<QMessageBox> alert_;
  QPointer<QFileDialog> chooser_;
};

}  // namespace ombrelith::ui
