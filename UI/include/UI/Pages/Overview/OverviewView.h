#pragma once

// The main window's first page: the What's New banner, the checkup line, the
// user's tiles in rows and "Edit Overview…". The tiles' order and hidden set
// are the stored layout; tiles open their metric page when clicked, carry a
// menu (to the top, hide, edit) and are dragged straight into a new order:
// a lifted copy follows the pointer, the grid shows the order it would
// leave, and on release the copy glides into its slot before the layout is
// stored, once per drag.

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/Required.h"
#include "UI/Pages/Overview/OverviewDrag.h"
#include "UI/Pages/Overview/OverviewLayout.h"
#include "UI/Shared/Checkup/CheckupServices.h"

class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace ombrelith::ui {

class AppHistoryModel;
class AppNavigation;
class DonutCard;
class LiveMetrics;
class OverviewEditor;
class PageServices;
class UnusualModel;
class WhatsNewModel;

// What the page uses of the app.
struct OverviewServices {
  // Where the layout is stored.
  core::Preferences& preferences;
  LiveMetrics& metrics;
  // Where a tile and the checkup line lead.
  AppNavigation& navigation;
  PageServices& pages;
  // Where an app of the out-of-the-ordinary card opens.
  AppHistoryModel& appHistory;
  // The banner's notes.
  WhatsNewModel& whatsNew;
  UnusualModel& unusual;
  // What the checkup line reads.
  CheckupPageServices checkup;
  // The Today tile: the app builds it, since it opens today on the History
  // page through the main window.
  Required<std::function<QWidget*()>> todayCard;
};

class OverviewView : public QWidget {
  Q_OBJECT

 public:
  explicit OverviewView(OverviewServices services, QWidget* parent = nullptr);
  ~OverviewView() override;

  // The stored layout as the page reads it.
  OverviewLayout layout() const;
  // Stores a new layout (one write).
  void setLayout(const OverviewLayout& layout);
  // The tiles drawn now, in order: the visible tiles of the preview or the
  // layout, without the breakdown cards while there is no app list.
  std::vector<OverviewTile> shownTiles() const;
  std::vector<std::vector<OverviewTile>> shownRows() const;
  // Where each shown tile sits, in the content's coordinates.
  QRectF tileFrame(OverviewTile tile) const;
  QWidget* tileWidget(OverviewTile tile) const;
  double contentWidth() const { return width_; }
  const OverviewDrag& drag() const { return drag_; }

  // The drag, as the pointer drives it (content coordinates); public so a
  // render or a test can stop a drag half-way.
  void dragChanged(OverviewTile tile, QPointF travel, QPointF location);
  void dragEnded();
  void openEditor();
  OverviewEditor* editor() const;
  // The hint a tile that opens a page reads out; none for the others.
  std::optional<std::string> openHint(OverviewTile tile) const;
  void openTile(OverviewTile tile);
  // Gives a tile that opens a page its description: the hint, after a
  // donut card's figures.
  static void describeTile(QWidget& widget, OverviewTile tile, const std::string& hint);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Content;
  class Lifted;

  QWidget* ensureTile(OverviewTile tile);
  void watch(QWidget* widget, OverviewTile tile);
  std::optional<OverviewTile> tileHolding(QObject* watched) const;
  void relayout(bool animated);
  void relayoutSoon();
  void refreshDonuts();
  void showTileMenu(OverviewTile tile, QPoint globalAt);
  void finishDrag(const OverviewLayout& landing);
  void placeLifted();

  OverviewServices services_;
  core::Preferences& defaults_;
  core::Preferences::Subscription layoutWatch_;
  QScrollArea* scroll_ = nullptr;
  Content* content_ = nullptr;
  QWidget* banner_ = nullptr;
  QWidget* checkup_ = nullptr;
  QPushButton* editButton_ = nullptr;
  Lifted* lifted_ = nullptr;
  std::map<OverviewTile, QWidget*> tiles_;
  std::map<QObject*, OverviewTile> watched_;
  std::vector<OverviewTile> lastShown_;
  // The tiles laid out now (the shown ones without those that put
  // themselves away), and those the page hid itself.
  std::vector<OverviewTile> placed_;
  std::set<OverviewTile> pageHidden_;
  // Tiles that have stood in a real slot: only they glide to a new one; a
  // tile placed for the first time appears in its slot.
  std::set<OverviewTile> placedOnce_;
  bool relayoutQueued_ = false;
  double width_ = 0;
  OverviewDrag drag_;
  std::optional<OverviewTile> pressed_;
  QPointF pressedAt_;
  QVariantAnimation* settle_ = nullptr;
  QPointer<OverviewEditor> editor_;
};

}  // namespace ombrelith::ui
