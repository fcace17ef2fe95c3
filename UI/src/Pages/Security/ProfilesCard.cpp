/*
 * Reads the computer's configuration profiles through a replaceable source and shows them as a
 * card. Showing the card asks the model to load; the answer comes back through the event loop, and
 * the model's change signal makes the card rebuild its body. The text functions in between turn a
 * reading into sentences and keep no reading of their own. Widgets and model state are touched on
 * the application's thread, while the source may be read on another one.
 */
#include "UI/Pages/Security/ProfilesCard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <utility>
#include <variant>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Security/ProfilesModel.h"

namespace ombrelith::ui {

// ---- The model ---------------------------------------------------------------------

void ProfilesModel::useSource(std::shared_ptr<core::ProfilesSource> source) {
  SourcedPageModel::useSource(std::move(source));
  // The old reading belongs to the old source, so it is dropped before the signal. Listeners then
  // find the model unloaded and show progress instead of outdated profiles.
  loaded_ = false;
  reading_.reset();
  emit changed();
}

// Starts one read and returns without a result; the outcome arrives later in `store`. With an
// empty runner the read itself blocks the caller, but storing still waits for the event loop.
void ProfilesModel::load(const Runner& runner) {
  if (!source()) return;
  QPointer<ProfilesModel> guard(this);
  // The closure holds its own reference to the source, so a switch to another one can't destroy it
  // in the middle of a read.
  auto work = [guard, source = source()] {
    auto answer = source->profiles();
    // Queued on the application object, so the answer is stored on its thread. The guard is tested
    // there, just before use, because the model may be gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, answer = std::move(answer)]() mutable {
          if (guard) guard->store(std::move(answer));
        },
        Qt::QueuedConnection);
  };
  if (runner)
    runner(std::move(work));
  else
    work();
}

void ProfilesModel::store(core::ProfilesReading reading) {
  // The card loads again whenever it is shown. An unchanged answer stops here, which spares it a
  // rebuild.
  if (loaded_ && reading_ == reading) return;
  loaded_ = true;
  reading_ = std::move(reading);
  emit changed();
}

// ---- Texts -------------------------------------------------------------------------

namespace ProfilesTexts {

// Three outcomes: enrolled, not enrolled, and unknown. Unknown gives an empty string, which the
// card takes as "no line" rather than claiming the computer isn't enrolled.
std::string enrollment(const std::optional<core::ManagementEnrollment>& enrollment) {
  if (!enrollment || !enrollment->managed) return {};
  if (*enrollment->managed)
    return uiText("This computer is enrolled in device management, so an organization can install profiles and "
                  "change settings on it.");
  return uiText("This computer isn't enrolled in device management.");
}

std::string origin(const core::ConfigurationProfile& profile) {
  using P = core::ConfigurationProfile;
  // Kept in a local variable because the pointers taken below point into it.
  const auto origin = profile.origin();
  if (const auto* management = std::get_if<P::Management>(&origin)) {
    if (management->organization)
      return uiText("Installed by device management, for %@.", *management->organization);
    return uiText("Installed by device management. It doesn't name an organization.");
  }
  if (const auto* named = std::get_if<P::Named>(&origin))
    return uiText("Installed by hand or by an installer. It says it's from %@, which anyone can write.",
                  named->organization);
  if (std::holds_alternative<P::Unnamed>(origin))
    return uiText("Installed by hand or by an installer. It doesn't say who made it.");
  // Written by the system itself, also for its parental controls.
  return uiText("%@ wrote this itself. No management system put it there.", core::systemName());
}

// An unlisted type is returned as it stands, so an unfamiliar payload still shows up in the list.
std::string payloadWords(const std::string& type) {
  // The table is built once and holds the untranslated words; translation happens at lookup.
  static const std::map<std::string, const char*, std::less<>> words{
      {"com.apple.familycontrols.contentfilter", "a filter on web content"},
      {"com.apple.webcontent-filter", "a filter on web content"},
      {"com.apple.applicationaccess", "restrictions on what's allowed"},
      {"com.apple.applicationaccess.new", "restrictions on what's allowed"},
      {"com.apple.wifi.managed", "Wi-Fi networks"},
      {"com.apple.vpn.managed", "a VPN"},
      {"com.apple.vpn.managed.applayer", "a VPN"},
      {"com.apple.dnsSettings.managed", "DNS settings"},
      {"com.apple.proxy.http.global", "a web proxy"},
      {"com.apple.security.root", "trusted certificates"},
      {"com.apple.security.pem", "trusted certificates"},
      {"com.apple.security.pkcs1", "trusted certificates"},
      {"com.apple.security.pkcs12", "trusted certificates"},
      {"com.apple.TCC.configuration-profile-policy", "privacy permissions for apps"},
      {"com.apple.mail.managed", "email accounts"},
      {"com.apple.eas.account", "email accounts"},
      {"com.apple.loginwindow", "what happens at login"},
      {"com.apple.loginitems.managed", "what happens at login"},
      {"com.apple.servicemanagement", "what happens at login"},
      {"com.apple.screensaver", "password and screen lock rules"},
      {"com.apple.mobiledevice.passwordpolicy", "password and screen lock rules"},
      {"com.apple.MCX.FileVault2", "disk encryption"},
      {"com.apple.security.FDERecoveryKeyEscrow", "disk encryption"},
      {"com.apple.security.firewall", "the firewall"},
      // The other system's rules on which downloaded apps may open.
      {"com.apple.systempolicy.control", "which apps may open"},
      {"com.apple.systempolicy.managed", "which apps may open"},
      {"com.apple.SoftwareUpdate", "software updates"},
      {"com.apple.system-extension-policy", "which system extensions may run"},
      {"com.apple.syspolicy.kernel-extension-policy", "which system extensions may run"},
      {"com.apple.notificationsettings", "notification settings"},
      {"com.apple.ManagedClient.preferences", "app settings"},
  };
  const auto found = words.find(type);
  return found == words.end() ? type : uiText(found->second);
}

std::string changes(const core::ConfigurationProfile& profile) {
  if (profile.payloads.empty()) return uiText("The profile doesn't say what it changes.");
  std::vector<std::string> kinds;
  for (const auto& payload : profile.payloads) {
    auto words = payloadWords(payload.type);
    // Duplicates are judged by the words, not the type: a root and a pem certificate payload plus
    // a Wi-Fi one give two kinds, in the order first met. The linear search keeps that order.
    if (std::ranges::find(kinds, words) == kinds.end()) kinds.push_back(std::move(words));
  }
  // Translators: configuration profiles: the kinds of setting a profile touches.
  return uiText("What it changes: %@", core::Formatters::andList(kinds));
}

}  // namespace ProfilesTexts

// ---- The card ----------------------------------------------------------------------

ProfilesCard::ProfilesCard(ProfilesModel& model, Runner runner, QWidget* parent)
    : QWidget(parent), model_(model), runner_(std::move(runner)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  column->addWidget(cardLabel(uiText("Configuration profiles"), Tokens::Typography::headline(), false));
  // The body has its own layout so that a refresh can empty it and leave the heading in place.
  body_ = new QVBoxLayout;
  body_->setSpacing(12);
  column->addLayout(body_);
  connect(&model_, &ProfilesModel::changed, this, &ProfilesCard::refresh);
  // The model may have been loaded before this card existed, and no signal would come for that, so
  // the first state is drawn here.
  refresh();
}

// Overrides the request to show: without a source the card stays hidden, whoever asks.
void ProfilesCard::setVisible(bool visible) { QWidget::setVisible(visible && model_.source() != nullptr); }

void ProfilesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.load(runner_);
}

std::vector<std::string> ProfilesCard::texts() const {
  std::vector<std::string> result;
  // Tests for explicit hiding rather than visibility, so the texts can be read even while the
  // window itself isn't on screen.
  for (auto* label : findChildren<QLabel*>())
    if (!label->isHidden() && !label->text().isEmpty()) result.push_back(label->text().toStdString());
  return result;
}

// Rebuilds the whole body from the model's current state instead of updating rows. It stops early
// while nothing is loaded.
void ProfilesCard::refresh() {
  // Without a source (no reader on this system) the card has nothing to say.
  setVisible(model_.source() != nullptr);
  discardLayoutItems(*body_);
  const auto subheadline = Tokens::Typography::subheadline();
  if (!model_.loaded()) {
    auto* busy = new QProgressBar;
    // A range of 0 to 0 makes Qt show a busy bar without a percentage.
    busy->setRange(0, 0);
    busy->setFixedSize(120, 6);
    busy->setTextVisible(false);
    body_->addWidget(busy);
    return;
  }
  const auto& reading = model_.reading();
  if (!reading) return;
  if (const auto line = ProfilesTexts::enrollment(reading->enrollment); !line.empty()) {
    auto* label = cardWrappedLabel(line, subheadline, false);
    // The comparison holds only for a known true; an unknown value doesn't match.
    if (reading->enrollment->managed == true) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText,
                       Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
      label->setPalette(palette);
    }
    body_->addWidget(label);
  }
  if (reading->profiles.empty())
    body_->addWidget(cardWrappedLabel(uiText("No configuration profiles are installed for your account."), subheadline,
                                     true));
  for (const auto& profile : reading->profiles) {
    auto* row = new QVBoxLayout;
    row->setSpacing(4);
    auto* header = new QHBoxLayout;
    auto title = Tokens::Typography::body();
    title.setWeight(QFont::Medium);
    // A profile without a name goes by its identifier, which is also in the tooltip.
    auto* name = cardLabel(profile.name.value_or(profile.identifier), title, false);
    header->addWidget(name);
    header->addStretch(1);
    if (profile.installed) header->addWidget(cardLabel(cardDateText(*profile.installed), subheadline, true));
    row->addLayout(header);
    row->addWidget(cardWrappedLabel(ProfilesTexts::origin(profile), subheadline, false));
    auto* changes = cardWrappedLabel(ProfilesTexts::changes(profile), subheadline, true);
    std::string types;
    // The tooltip lists the raw types one per line, with no newline before the first. Repeats stay
    // in, unlike in the worded summary.
    for (const auto& payload : profile.payloads) types += (types.empty() ? "" : "\n") + payload.type;
    changes->setToolTip(plainToolTip(types));
    row->addWidget(changes);
    if (profile.removalDisallowed)
      row->addWidget(cardWrappedLabel(uiText("You can't remove this one yourself."), subheadline, true));
    name->setToolTip(plainToolTip(profile.identifier));
    body_->addLayout(row);
  }
}

// The scheme is looked up at each paint, so the plate follows a change at the next repaint.
void ProfilesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
