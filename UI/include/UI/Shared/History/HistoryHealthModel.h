#pragma once

// What the History page's banner says about the history file itself: that a
// damaged file was found, set aside and replaced (and where the damaged copy
// is), that a file written by a newer version was kept as it was and
// replaced (and where it is kept), that the disk is full so minutes are
// being lost, or that recording resumed after it was. The store reports each event once; the model keeps
// the newest of each for the run.

#include <QObject>
#include <optional>
#include <string>
#include <vector>

namespace ombrelith::ui {

struct HistoryHealthMessage {
  std::string title;
  std::string detail;

  friend bool operator==(const HistoryHealthMessage&, const HistoryHealthMessage&) = default;
};

class HistoryHealthModel final : public QObject {
  Q_OBJECT

 public:
  enum class Disk { fine, full, resumed };

  explicit HistoryHealthModel(QObject* parent = nullptr) : QObject(parent) {}

  // A damaged file was moved to `damagedCopy` and a fresh one took its place.
  void setDamaged(std::string damagedCopy);
  // A newer version's file was moved, untouched, to `keptCopy` and a fresh
  // one took its place.
  void setNewerVersion(std::string keptCopy);
  void setDisk(Disk state);

  const std::optional<std::string>& damagedCopy() const { return damagedCopy_; }
  const std::optional<std::string>& newerVersionCopy() const { return newerVersionCopy_; }
  Disk disk() const { return disk_; }
  // The banner's messages, the damage first, then the newer version's file,
  // then the disk; none when all is well.
  std::vector<HistoryHealthMessage> messages() const;

  // The texts of each event, for the banner and the notification alike.
  static HistoryHealthMessage damagedMessage(const std::string& damagedCopy);
  static HistoryHealthMessage newerVersionMessage(const std::string& keptCopy);
  static HistoryHealthMessage diskMessage(Disk state);

 signals:
  void changed();

 private:
  std::optional<std::string> damagedCopy_;
  std::optional<std::string> newerVersionCopy_;
  Disk disk_ = Disk::fine;
};

}  // namespace ombrelith::ui
