/*
 * Turns the state of a KeepAwakeModel into menu entries and turns a pick in the menu back into a
 * call on that model. stayAwakeMenuItems derives a plain list from the model, layOutStayAwakeMenu
 * makes QActions of it, and a triggered action reaches the model through runStayAwakeAction. When
 * the model signals a change, the menu is emptied and built again, so nothing in it is patched in
 * place.
 */
#include "UI/Shell/StayAwakeMenus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

using namespace std::chrono_literals;

StayAwakeMenuItem stayAwakeButton(const char* title, StayAwakeAction action) {
  return {StayAwakeMenuItem::Kind::button, uiText(title), action};
}

// Has no action and is not enabled, so layOutStayAwakeMenu connects nothing to it and shows it as
// plain grey text.
StayAwakeMenuItem stayAwakeLine(std::string text) {
  return {StayAwakeMenuItem::Kind::line, std::move(text), std::nullopt, false, false};
}

StayAwakeMenuItem stayAwakeDivider() { return {StayAwakeMenuItem::Kind::divider, {}, std::nullopt, false, false}; }

void layOutStayAwakeMenu(QMenu& menu, KeepAwakeModel& model) {
  // The action being triggered may be the one that changed the model: the
  // old actions are deleted later, never inside their own signal.
  for (QAction* old : menu.actions()) {
    menu.removeAction(old);
    // Only actions the menu owns are deleted; one that belongs to another object is just taken
    // out.
    if (old->parent() == &menu) old->deleteLater();
  }
  // Guards the lambdas below: a trigger after the model is gone does nothing.
  QPointer<KeepAwakeModel> target(&model);
  for (const auto& item : stayAwakeMenuItems(model)) {
    if (item.kind == StayAwakeMenuItem::Kind::divider) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(item.title));
    action->setEnabled(item.enabled);
    if (item.kind == StayAwakeMenuItem::Kind::toggle) {
      action->setCheckable(true);
      // setChecked emits toggled, not triggered, so drawing the check mark does not run the
      // action.
      action->setChecked(item.checked);
    }
    // The action is copied into the lambda because the list of items lives only as long as this
    // loop.
    if (item.action)
      QObject::connect(action, &QAction::triggered, &menu, [target, chosen = *item.action] {
        if (target) runStayAwakeAction(*target, chosen);
      });
  }
}

}  // namespace

std::vector<StayAwakeMenuItem> stayAwakeMenuItems(const KeepAwakeModel& model) {
  std::vector<StayAwakeMenuItem> items;
  // A running status hides the reason the last run ended; that reason shows only while there is no
  // status.
  if (auto status = model.statusText()) {
    items.push_back(stayAwakeLine(std::move(*status)));
    items.push_back(stayAwakeButton("Turn Off", StayAwakeAction::turnOff));
    items.push_back(stayAwakeDivider());
  } else if (model.endedBecause()) {
    items.push_back(stayAwakeLine(*model.endedBecause()));
    items.push_back(stayAwakeDivider());
  }
  items.push_back(stayAwakeButton("For 1 Hour", StayAwakeAction::forOneHour));
  items.push_back(stayAwakeButton("For 2 Hours", StayAwakeAction::forTwoHours));
  items.push_back(stayAwakeButton("For 4 Hours", StayAwakeAction::forFourHours));
  items.push_back(stayAwakeButton("Until You Switch It Off", StayAwakeAction::untilSwitchedOff));
  items.push_back(stayAwakeDivider());
  items.push_back({StayAwakeMenuItem::Kind::toggle, uiText("Keep the Display On Too"), StayAwakeAction::keepDisplayOn,
                   model.keepsDisplayOn()});
  return items;
}

void runStayAwakeAction(KeepAwakeModel& model, StayAwakeAction action) {
  switch (action) {
    case StayAwakeAction::turnOff:
      return model.start(StayAwakeOff{});
    case StayAwakeAction::forOneHour:
      return model.start(core::Duration(1h));
    case StayAwakeAction::forTwoHours:
      return model.start(core::Duration(2h));
    case StayAwakeAction::forFourHours:
      return model.start(core::Duration(4h));
    case StayAwakeAction::untilSwitchedOff:
      return model.start(StayAwakeIndefinitely{});
    case StayAwakeAction::keepDisplayOn:
      // Flips the value held by the model and ignores the check mark Qt has already changed on the
      // QAction; the next layout sets the mark from the model.
      return model.setKeepsDisplayOn(!model.keepsDisplayOn());
  }
}

StayAwakeButtonLook stayAwakeButtonLook(const KeepAwakeModel& model) {
  const auto status = model.statusText();
  const std::string name = uiText("Stay Awake");
  // Without a status the look is the empty cup, false, the name twice and "Off"; with one, the
  // status text replaces the first name and "Off".
  return {status ? "cup.and.saucer.fill" : "cup.and.saucer", status.has_value(), status.value_or(name), name,
          status.value_or(uiText("Off"))};
}

// Call once per menu: each call adds another connection to the model. The connection ends with the
// menu or the model, whichever goes first, so the model can be captured by reference.
void fillStayAwakeMenu(QMenu& menu, KeepAwakeModel& model) {
  layOutStayAwakeMenu(menu, model);
  QPointer<QMenu> shown(&menu);
  QObject::connect(&model, &KeepAwakeModel::changed, &menu, [shown, &model] {
    if (shown) layOutStayAwakeMenu(*shown, model);
  });
}

}  // namespace ombrelith::ui
