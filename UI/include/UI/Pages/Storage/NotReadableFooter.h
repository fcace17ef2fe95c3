#pragma once

// Under the folder list when the scan could not read some folders: their
// count and "Show", which opens a popup listing them under the home folder.

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QFrame;

namespace ombrelith::ui {

class NotReadableFooter final : public QWidget {
  Q_OBJECT

 public:
  NotReadableFooter(std::vector<std::string> paths, std::string home, QWidget* parent = nullptr);

  static std::string countText(std::int64_t count);
  bool showsList() const { return list_ != nullptr; }
  void toggleList();
  QFrame* list() const { return list_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::string> paths_;
  std::string home_;
  QWidget* show_;
  QPointer<QFrame> list_;
};

}  // namespace ombrelith::ui
