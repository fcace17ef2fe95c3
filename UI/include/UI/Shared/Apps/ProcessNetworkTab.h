#pragma once

// The "Network" tab of the process details window: the sockets with a peer
// ("Connections") and those that accept connections or datagrams
// ("Listening", with the networks that can reach them). When the user has
// allowed reverse lookups, each peer can be named on request; the names are
// the window's, so they stay across refreshes, tabs and processes.

#include <QWidget>
#include <functional>

#include "Projects/ProcessRecords.h"

class QLabel;
class QStackedWidget;
class QTableWidget;

namespace ombrelith::ui {

class HostNameLookup;

class ProcessNetworkTab : public QWidget {
  Q_OBJECT

 public:
  // `allowsLookups` is read at every refresh.
  ProcessNetworkTab(HostNameLookup& names, std::function<bool()> allowsLookups, QWidget* parent = nullptr);

  void show(const projects::ProcessDetails& details);

  // For tests.
  bool showsNotice() const;
  const QTableWidget& connections() const { return *connections_; }
  const QTableWidget& listening() const { return *listening_; }
  QString connectionsDetail() const;
  QString listeningDetail() const;
  // The lookup column's state for a connection row: "" (named), "busy",
  // "No name" or "Look Up Name".
  QString lookupState(int row) const;
  void pressLookUp(int row);

 private:
  void fill();

  HostNameLookup& names_;
  std::function<bool()> allowsLookups_;
  projects::ProcessDetails details_;
  std::vector<projects::SocketEntry> connectionRows_;
  QStackedWidget* stack_ = nullptr;
  QLabel* connectionsDetail_ = nullptr;
  QLabel* listeningDetail_ = nullptr;
  QTableWidget* connections_ = nullptr;
  QTableWidget* listening_ = nullptr;
  QLabel* noConnections_ = nullptr;
  QLabel* notListening_ = nullptr;
};

}  // namespace ombrelith::ui
