#pragma once

// What the History page's banner says about the history file itself: that a
// damaged file was found, set aside and replaced (and where the damaged copy
// is), that a file written by a newer version was kept as it was and
// replaced (and where it is kept), and whether minutes reach the file: the
// disk is full, the file can't be opened, or it keeps getting damaged, so
// minutes are being lost, or recording resumed after it was. The store
// reports each event once; the model keeps the newest of each for the run.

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
  // Whether minutes reach the file: `full`, `unavailable` and `stopped`
  // (it keeps getting damaged) lose them; `resumed` (after a full disk) and
  // `reopened` (after the file couldn't be opened) are over.
  enum class Recording { fine, full, resumed, unavailable, reopened, stopped };

  explicit HistoryHealthModel(QObject* parent = nullptr) : QObject(parent) {}

  // A damaged file was moved to `damagedCopy` and a fresh one took its place.
  void setDamaged(std::string damagedCopy);
  // A newer version's file was moved, untouched, to `keptCopy` and a fresh
  // one took its place.
  void setNewerVersion(std::string keptCopy);
  // `reason`: why the file can't be opened, for `unavailable`.
  void setRecording(Recording state, std::string reason = {});

  const std::optional<std::string>& damagedCopy() const { return damagedCopy_; }
  const std::optional<std::string>& newerVersionCopy() const { return newerVersionCopy_; }
  Recording recording() const { return recording_; }
  // The banner's messages, the damage first, then the newer version's file,
  // then the recording; none when all is well.
  std::vector<HistoryHealthMessage> messages() const;

  // The texts of each event, for the banner and the notification alike.
  static HistoryHealthMessage damagedMessage(const std::string& damagedCopy);
  static HistoryHealthMessage newerVersionMessage(const std::string& keptCopy);
  static HistoryHealthMessage recordingMessage(Recording state, const std::string& reason = {});

 signals:
  void changed();

 private:
  std::optional<std::string> damagedCopy_;
  std::optional<std::string> newerVersionCopy_;
  Recording recording_ = Recording::fine;
  std::string reason_;
};

}  // namespace ombrelith::ui
