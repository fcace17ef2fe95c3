#pragma once

// The network connections of one app's processes: one row per remote
// endpoint with its protocol, state, socket count and pids, read again every
// 2 seconds (on the clock that counts sleep) while the sheet is up.
// Connections to this computer carry a tag; a host name is looked up only
// when the user asks for it, and the look-up column exists only while the
// user allows such look-ups.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Projects/ProcessRecords.h"

class QLabel;
class QStackedWidget;
class QTableWidget;

namespace ombrelith::ui {

// Host names found by reverse look-up, kept while a sheet is up. An address
// is asked for at most once at a time, and never again once it had no name.
class HostNameLookup : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  HostNameLookup(std::shared_ptr<projects::ProcessDetailsSource> source, Runner runner, QObject* parent = nullptr);

  const std::map<std::string, std::string>& names() const { return names_; }
  bool isInFlight(const std::string& address) const { return inFlight_.contains(address); }
  bool isUnnamed(const std::string& address) const { return unnamed_.contains(address); }
  void lookUp(const std::string& address);

 signals:
  void changed();

 private:
  std::shared_ptr<projects::ProcessDetailsSource> source_;
  Runner runner_;
  std::map<std::string, std::string> names_;
  std::set<std::string> inFlight_;
  std::set<std::string> unnamed_;
};

class AppConnectionsView : public QDialog {
  Q_OBJECT

 public:
  using Runner = HostNameLookup::Runner;
  static constexpr int readSeconds = 2;

  // `allowsLookups` is read afresh at every read.
  AppConnectionsView(std::string appName, std::vector<std::int32_t> pids,
                     std::shared_ptr<projects::ProcessDetailsSource> source, Runner runner,
                     std::function<bool()> allowsLookups, QWidget* parent = nullptr);
  ~AppConnectionsView() override;

  // "Looking…" before the first read, then "7 endpoints on 6 hosts".
  static std::string summary(bool hasLoaded, const std::vector<projects::Connection>& connections);

  // New processes: reading starts over, the rows stay until the first read.
  void setPIDs(std::vector<std::int32_t> pids);
  // A read's result, as the reading task applies it.
  void apply(std::vector<projects::Connection> connections);

  const std::vector<projects::Connection>& connections() const { return connections_; }
  bool hasLoaded() const { return hasLoaded_; }
  QString titleText() const;
  QString summaryText() const;
  bool showsEmptyState() const;
  int columnsShown() const;
  const QTableWidget& table() const { return *table_; }
  HostNameLookup& names() { return names_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void read();
  void scheduleRead(std::uint64_t pass);
  void fillTable();

  std::string appName_;
  std::vector<std::int32_t> pids_;
  std::shared_ptr<projects::ProcessDetailsSource> source_;
  Runner runner_;
  std::function<bool()> allowsLookups_;
  HostNameLookup names_;
  std::vector<projects::Connection> connections_;
  bool hasLoaded_ = false;
  bool lookups_ = false;
  std::uint64_t pass_ = 0;  // a new pass (shown again, new pids) drops the old one's reads
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QLabel* title_;
  QLabel* summary_;
  QStackedWidget* stack_;
  QTableWidget* table_;
  QLabel* emptyDescription_;
};

}  // namespace ombrelith::ui
