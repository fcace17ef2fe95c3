#pragma once

// The "Your next computer" sheet: the period (7 or 30 days), the printable
// page at its real size (a busy indicator until the first report exists;
// while another period builds, the old page stays), "Save PDF…" and "Done".
// Opening it and changing the period build the report anew. Closing it ends
// the presentation and keeps the period and the report.

#include <QDialog>
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace ombrelith::ui {

class NextMacModel;
class NextMacPage;
class PageServices;
struct NextMacReport;

// What the sheet uses of the app: the one next-computer report, and the
// services its build runs through (the runner, the live figures, the
// history) and its toasts go to.
struct NextMacServices {
  NextMacModel& model;
  PageServices& pages;
};

class NextMacSheet : public QDialog {
  Q_OBJECT

 public:
  explicit NextMacSheet(NextMacServices services, QWidget* parent = nullptr);

  // The one-page US Letter PDF of the report (612 × 792 points, no document
  // information), at the standard figure size; none when it can't be made.
  static std::optional<QByteArray> pdfData(const NextMacReport& report);

  enum class SaveResult { saved, notMade, notWritten };
  // Writes the PDF to `path` whole or not at all; says what the user sees
  // (a toast on failure) and, when saved, shows the file in the file manager.
  SaveResult saveTo(const NextMacReport& report, const QString& path);
  // Asks where, then saves; a cancelled dialog writes nothing.
  void savePDF();

  // Where to save (the save dialog) and how the saved file is shown; tests
  // replace them.
  using ChooseFile = std::function<std::optional<QString>(const QString& proposed)>;
  using Reveal = std::function<void(const QString& path)>;
  void testSeamChooseFile(ChooseFile choose) { choose_ = std::move(choose); }
  void testSeamReveal(Reveal reveal) { reveal_ = std::move(reveal); }

  QString title() const { return windowTitle(); }
  QPushButton* saveButton() const { return save_; }
  QPushButton* periodButton(int days) const;
  // The page on show; none while waiting for the first report.
  NextMacPage* page() const;
  bool isWaiting() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showReport();
  void followDays();

  NextMacServices services_;
  NextMacModel& model_;
  QPushButton* week_ = nullptr;
  QPushButton* month_ = nullptr;
  QPushButton* save_ = nullptr;
  QStackedWidget* preview_ = nullptr;
  NextMacPage* page_ = nullptr;
  ChooseFile choose_;
  Reveal reveal_;
  bool built_ = false;
};

}  // namespace ombrelith::ui
