#pragma once

// "Outdated Software": the installed packages, runtimes and apps that need
// attention, where each comes from and the one action that fits it (copy a
// command, upgrade Homebrew formulae after a confirmation, open an app that
// updates itself), with when the opt-in vulnerability check last ran. The
// sheet holds no state: it shows the model's and calls it. It stays while
// the model is presented; Done, Escape and closing end the presentation.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/SoftwareConcern.h"
#include "Core/Foundation/Date.h"

class QMessageBox;
class QVBoxLayout;
class QLabel;

namespace ombrelith::ui {

class OutdatedSoftwareModel;

namespace OutdatedSoftwareTexts {
using Row = std::pair<core::InstalledSoftware, core::SoftwareConcern>;

enum class Tint { red, orange, secondary };
std::string_view concernSymbol(const core::SoftwareConcern& concern);
Tint concernTint(const core::SoftwareConcern& concern);
std::string severityWord(core::Vulnerability::Severity severity);
std::string originWords(core::InstalledSoftware::Origin origin);
// The concern's text, " · ", where it comes from, and its component.
std::string concernLine(const core::InstalledSoftware& item, const core::SoftwareConcern& concern);
// "CVE-…: summary" per vulnerability, one per line.
std::string vulnerabilityList(const core::InstalledSoftware& item);
// "brew install <formula>" for an unsupported runtime that has a replacement.
std::optional<std::string> installCommand(const core::InstalledSoftware& item, const core::SoftwareConcern& concern);

// What a row offers, the first that applies.
struct RowAction {
  enum class Kind { none, copy, open, upgrade };
  Kind kind = Kind::none;
  std::string text;  // the command to copy, or the app's path
  friend bool operator==(const RowAction&, const RowAction&) = default;
};
RowAction rowAction(const core::InstalledSoftware& item, const core::SoftwareConcern& concern);
// The Homebrew formulae the rows can upgrade, in row order.
std::vector<std::string> upgradableFormulae(const std::vector<Row>& rows);

std::string statusText(bool checks, const std::optional<core::Date>& scannedAt, std::size_t skipped, core::Date now);
std::string emptyDescription(bool checks);
std::string confirmationTitle(const std::vector<std::string>& formulae);
std::string confirmationMessage(const std::vector<std::string>& plan);
}  // namespace OutdatedSoftwareTexts

class OutdatedSoftwareSheet : public QDialog {
  Q_OBJECT

 public:
  using Clock = std::function<core::Date()>;
  explicit OutdatedSoftwareSheet(OutdatedSoftwareModel& model, QWidget* parent = nullptr);

  void setClock(Clock clock);
  // Every text the sheet shows now, top to bottom.
  std::vector<std::string> texts() const;
  // The confirmation shown over the sheet, if any.
  QMessageBox* confirmation() const { return confirmation_; }

 private:
  void rebuild();
  void presentDialogs();

  OutdatedSoftwareModel& model_;
  Clock clock_;
  QVBoxLayout* content_ = nullptr;
  QVBoxLayout* footer_ = nullptr;
  QMessageBox* confirmation_ = nullptr;
  QMessageBox* outcome_ = nullptr;
};

}  // namespace ombrelith::ui
