#pragma once

// The Security page: one scrolling column of cards, the protections, the
// unlock history, what apps are allowed to do, the system extensions and the
// browser extensions. It holds nothing of its own: it shows its model's four
// readings, each with a small progress bar until it arrives, and starts a
// load each time it is shown. Nothing here changes the computer.

#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>

#include "UI/Foundation/Required.h"

class QVBoxLayout;

namespace ombrelith::ui {

class ProfilesModel;
class SecurityModel;
class SecurityCard;
class UnlocksModel;

// What the page uses of the app.
struct SecurityServices {
  // Where the hub keeps the page's model (it replaces it with its source).
  const std::shared_ptr<SecurityModel>& security;
  // The unlock history's and the configuration profiles' cards.
  UnlocksModel& unlocks;
  ProfilesModel& profiles;
  // Where the cards' blocking reads run.
  Required<std::function<void(std::function<void()>)>> runner;
};

class SecurityView : public QScrollArea {
  Q_OBJECT

 public:
  // The page as the app shows it: the hub's model, with the cards of the
  // configuration profiles and the unlock history.
  explicit SecurityView(const SecurityServices& services, QWidget* parent = nullptr);
  // The page over this model alone, without those two cards.
  explicit SecurityView(SecurityModel* model, QWidget* parent = nullptr);

  // The hub replaced its model: show the new one (empty until it loads).
  void followModel(SecurityModel* model);
  SecurityModel* model() const;

  // Starts a load of the current model ("Refresh" does the same).
  void load();
  // Places the unlock history's card between the protections and the
  // permissions; the page owns it from then on.
  void addUnlocksCard(QWidget* card);
  // Places the configuration profiles' card right after the protections,
  // before the unlock history; the page owns it from then on.
  void addProfilesCard(QWidget* card);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void connectModel();
  void rebuildAll();

  QPointer<SecurityModel> model_;
  QVBoxLayout* column_ = nullptr;
  SecurityCard* protections_ = nullptr;
  SecurityCard* permissions_ = nullptr;
  SecurityCard* systemExtensions_ = nullptr;
  SecurityCard* browsers_ = nullptr;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace ombrelith::ui
