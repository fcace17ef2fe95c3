#pragma once

// The Storage page's clean-up models, one aggregate per page. For now it
// holds the purgeable-space model alone: the volume card's legend opens it.

#include <QObject>

namespace ombrelith::ui {

class PurgeableModel final : public QObject {
  Q_OBJECT

 public:
  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  // Presents the purgeable-space sheet.
  void open() { setPresented(true); }

 signals:
  void presentedChanged();

 private:
  bool isPresented_ = false;
};

class StorageCleanups final : public QObject {
  Q_OBJECT

 public:
  explicit StorageCleanups(QObject* parent = nullptr) : QObject(parent) {}
  PurgeableModel& purgeable() { return purgeable_; }

 private:
  PurgeableModel purgeable_;
};

}  // namespace ombrelith::ui
