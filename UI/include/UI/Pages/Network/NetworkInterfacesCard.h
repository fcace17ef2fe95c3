#pragma once

// The card "Network interfaces": every interface of the machine the way
// ifconfig lists them, in plain words. Those that carry traffic come first,
// then, folded away, those the system runs for itself and those not
// connected; each interface opens to its addresses, network settings, link
// and traffic. The primary interface is opened once for the user; which
// groups are open lives with the card and is forgotten when it goes.
//
// The card starts the model's loop when it comes on screen and stops it when
// it leaves.

#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Network/NetworkInterface.h"
#include "UI/Pages/Network/NetworkInterfaceText.h"

class QVBoxLayout;

namespace ombrelith::ui {

class NetworkInterfacesModel;
class NetworkInterfaceGroupView;
class NetworkInterfaceSummaryView;

namespace NetworkInterfaceGroups {
inline constexpr double columnWidth = 270;
inline constexpr double columnGap = 24;

struct Groups {
  std::vector<core::NetworkInterfaceInfo> main;    // connected, primary or hardware
  std::vector<core::NetworkInterfaceInfo> system;  // connected, neither
  std::vector<core::NetworkInterfaceInfo> idle;    // not connected or off
};
Groups group(const std::vector<core::NetworkInterfaceInfo>& interfaces);

// How wide a column of sections would like to be.
using ColumnMeasure = std::function<double(const std::vector<NetworkInterfaceText::Section>&)>;
// The first column count (3, 2, then 1) whose columns fit the width side by
// side, each at least 270 points or as wide as `measure` says.
int columnCount(const core::NetworkInterfaceInfo& info, double width, const ColumnMeasure& measure = {});
// The same for an interface's sections as NetworkInterfaceText::sections gives them.
int columnCount(const std::vector<NetworkInterfaceText::Section>& sections, double width,
                const ColumnMeasure& measure = {});

// The open groups with the primary interface opened once: when `primary`
// names one and it was not opened before, it is added.
struct Opening {
  std::set<std::string> open;
  bool openedPrimary = false;
  void primaryIs(const std::optional<std::string>& primary);
  void toggle(const std::string& id, bool isOpen);
};
}  // namespace NetworkInterfaceGroups

class NetworkInterfacesCard : public QWidget {
  Q_OBJECT

 public:
  explicit NetworkInterfacesCard(NetworkInterfacesModel& model, QWidget* parent = nullptr);

  const NetworkInterfaceGroups::Opening& opening() const { return opening_; }
  // Opens or closes a group as a click on its label does.
  void setOpen(const std::string& id, bool open);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  // Brings the interfaces in `list` to those of `infos`, in their order: a
  // group whose interface reads alike in shape keeps its widgets and takes
  // the new texts, any other is made anew, and those gone are discarded.
  void placeGroups(QVBoxLayout& list, std::vector<NetworkInterfaceGroupView*>& views,
                   const std::vector<core::NetworkInterfaceInfo>& infos);
  void placeSummary(NetworkInterfaceSummaryView*& view, int index, const std::string& id, const std::string& label,
                    const std::vector<core::NetworkInterfaceInfo>& members);

  NetworkInterfacesModel& model_;
  NetworkInterfaceGroups::Opening opening_;
  QVBoxLayout* groups_;
  QVBoxLayout* mainList_;
  std::vector<NetworkInterfaceGroupView*> main_;
  NetworkInterfaceSummaryView* system_ = nullptr;
  NetworkInterfaceSummaryView* idle_ = nullptr;
  int laidOutWidth_ = -1;
};

}  // namespace ombrelith::ui
