#pragma once

// What the open-files and network tabs show in place of their tables when a
// process's descriptors cannot be read (another user's process, without the
// privileged helper): a lock, a title and why.

#include <QWidget>

namespace ombrelith::ui {

class UnreadableNotice : public QWidget {
  Q_OBJECT

 public:
  enum class What { openFiles, sockets };
  explicit UnreadableNotice(What what, QWidget* parent = nullptr);

  static std::string title(What what);
  static std::string description(What what);
};

}  // namespace ombrelith::ui
