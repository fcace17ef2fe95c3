#pragma once

// The release notes of a new version in a dialog: a title with the version,
// the notes as a bulleted list (each note's Markdown rendered, links work),
// a link to every version's changes when the website is known, and "Done".
// Done and Escape put the offer away for the run; closing the window any
// other way only closes the sheet, and the banner stays.

#include <QDialog>
#include <QUrl>

class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

class WhatsNewModel;

class WhatsNewSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 560;
  static constexpr int notesMaxHeight = 520;

  // `website` is the product's site; without a valid one the changelog link
  // is left out.
  explicit WhatsNewSheet(WhatsNewModel& model, QUrl website = {}, QWidget* parent = nullptr);

  QStringList shownNotes() const;
  QString title() const;
  bool hasChangelogLink() const { return changelog_ != nullptr; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void refresh();

  WhatsNewModel& model_;
  QLabel* title_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QLabel* changelog_ = nullptr;
  std::vector<QLabel*> notes_;
};

}  // namespace ombrelith::ui
