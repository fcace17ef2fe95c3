#pragma once

// The card "Open to the network": the user's own processes that listen on
// TCP ports other devices can reach, one row per process with its ports,
// the address they are bound to and, where known, what the listener is;
// then whether the firewall is on. Rows take their app's name and icon from
// the latest live snapshot.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Records/Snapshot.h"
#include "Projects/OpenPorts.h"
#include "UI/Pages/Network/FirewallTool.h"

class QVBoxLayout;

namespace ombrelith::ui {

class LiveMetrics;
class OpenPortsModel;
class ProjectsModel;

namespace OpenPortsTexts {
struct Group {
  std::int32_t pid = 0;
  std::vector<projects::OpenPort> ports;
  friend bool operator==(const Group&, const Group&) = default;
};
// A group per pid in the order each first occurs, its ports in their order.
std::vector<Group> groups(const std::vector<projects::OpenPort>& ports);
std::string header(std::size_t ports);
// The app of the group's process in the snapshot, if it has one.
std::optional<core::AppIdentity> identity(const Group& group, const core::Snapshot* snapshot);
// A known system listener's note, else the dev-server hint, else none.
std::optional<std::string> hint(const Group& group, const std::set<std::int32_t>& devServerPIDs);
std::string portsText(const Group& group);
std::string addressText(const Group& group);
// None when the firewall's state is not known.
std::optional<std::string> firewallText(const projects::OpenPortsReading& reading);
}  // namespace OpenPortsTexts

struct OpenPortsCardContext {
  LiveMetrics& metrics;
  // The dev servers of the user's projects, as the projects page last found
  // them (none before it first read them); rows follow each new list.
  ProjectsModel& projects;
};

class OpenPortsCard : public QWidget {
  Q_OBJECT

 public:
  OpenPortsCard(OpenPortsModel& model, OpenPortsCardContext context, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  OpenPortsModel& model_;
  OpenPortsCardContext context_;
  QWidget* count_;
  QVBoxLayout* body_;
  std::optional<FirewallTool::Tool> firewallTool_;  // none: the row names the command instead
};

}  // namespace ombrelith::ui
