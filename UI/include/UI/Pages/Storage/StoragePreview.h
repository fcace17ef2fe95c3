#pragma once

// The in-app preview of a scanned item (Space in the lists): a picture
// scaled to fit, the start of a text file, or the item's name, size and
// place. Closing it hides the preview in the model.

#include <QDialog>
#include <string>

namespace ombrelith::ui {

class StoragePreview final : public QDialog {
  Q_OBJECT

 public:
  enum class Kind { picture, text, summary };
  // How the item is shown: by what it holds, never by its name alone.
  static Kind kindOf(const std::string& path);

  StoragePreview(const std::string& path, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace ombrelith::ui
