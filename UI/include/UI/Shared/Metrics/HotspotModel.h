#pragma once

// The data moved while on a metered (expensive) network path, such as a
// phone's hotspot: the current session, kept after leaving the path and
// resumed on a return within 15 minutes. The path watcher calls update(), the
// snapshot loop observe(), the system checks takeRecent().

#include <QObject>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Snapshot.h"
#include "Core/Rules/HotspotSession.h"

namespace ombrelith::ui {

class HotspotModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr double resumeSeconds = 900;

  bool isExpensive() const { return isExpensive_; }
  bool isConstrained() const { return isConstrained_; }
  const std::optional<core::HotspotSession>& session() const { return session_; }
  const std::optional<core::Date>& leftAt() const { return leftAt_; }

  void update(bool isExpensive, bool isConstrained, core::Date now);
  // Counts the snapshot into the session while on the metered path.
  void observe(const core::Snapshot& snapshot);
  // The usage since the last call, largest first; nothing while away.
  std::vector<core::HotspotSession::Usage> takeRecent();

 signals:
  void changed();

 private:
  bool isExpensive_ = false;
  bool isConstrained_ = false;
  std::optional<core::HotspotSession> session_;
  std::optional<core::Date> leftAt_;
};

}  // namespace ombrelith::ui
