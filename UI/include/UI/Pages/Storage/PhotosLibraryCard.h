#pragma once

// The Photos library card: a line summing up every library, opened (the
// state kept in the preferences) into one block per library with its parts,
// or what stops it being measured and a button to measure it again. The
// card draws nothing until a measurement found a library; each time it comes
// on screen it asks its model for one.

#include <QWidget>

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

class QToolButton;
class QVBoxLayout;

namespace ombrelith::ui {

class PhotosLibraryModel;

class PhotosLibraryCard : public QWidget {
  Q_OBJECT

 public:
  PhotosLibraryCard(PhotosLibraryModel& model, core::Preferences& preferences, QWidget* parent = nullptr);

  bool expanded() const;
  void setExpanded(bool expanded);
  QString summaryText() const;
  // The texts of the open card's blocks, top to bottom (for tests).
  QStringList detailTexts() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  PhotosLibraryModel& model_;
  core::Preferences& preferences_;
  QToolButton* header_;
  QWidget* details_;
  QVBoxLayout* blocks_;
};

}  // namespace ombrelith::ui
