/*
 * Shows the Security page as a scrolling column of cards and keeps them in step with a
 * SecurityModel. Showing the page or pressing Refresh calls load, the model signals each reading
 * that changed, and the matching fill function clears its card and builds it anew. A reading that
 * hasn't arrived shows a busy bar, which is different from one that arrived empty. The model may
 * be null or be replaced through followModel, which moves the connections and redraws the cards.
 */
#include "UI/Pages/Security/SecurityView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "Core/Foundation/SystemName.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Security/SecurityCard.h"
#include "Platform/DesktopEntries.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Security/ProfilesCard.h"
#include "UI/Pages/Security/SecurityText.h"
#include "UI/Shared/Security/SecurityModel.h"
#include "UI/Shared/Security/UnlocksCard.h"

namespace ombrelith::ui {

namespace {

using core::AppPermission;
using core::PermissionKind;

QWidget* busyBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  // Equal limits make Qt draw a moving bar with no percentage, as the length of a reading isn't
  // known.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(120, 6);
  // The bar shows no text, so a screen reader needs this name to say what is going on.
  bar->setAccessibleName(QString::fromStdString(uiText("Reading…")));
  return bar;
}

// Wrapping lets a long sentence grow downwards instead of setting the page's smallest width.
QLabel* note(const std::string& text, QWidget* parent) {
  auto* label = cardLabel(text, Tokens::Typography::subheadline(), true, parent);
  label->setWordWrap(true);
  return label;
}

void tintLabel(QLabel& label, const QColor& color) {
  // Works on a copy of the label's palette and replaces one role, so its other colours stay as
  // cardLabel left them.
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  label.setPalette(palette);
}

// The desktop entry's name for an app id, or nothing.
std::optional<std::string> desktopName(const std::string& id, std::string* file = nullptr) {
  // Read once, on the first lookup, and kept for the life of the process; later changes to the
  // environment are not seen.
  static const auto folders = platform::dataFoldersFromEnvironment();
  auto path = platform::findDesktopFile(id, folders);
  if (!path) return std::nullopt;
  // Set as soon as the entry's path is found, before its name is read. A caller can thus get the
  // file even when the result is empty and it must fall back to the id.
  if (file) *file = path->string();
  auto entry = platform::readDesktopEntry(*path);
  // An empty name counts as none, so that value_or in the callers puts the id in its place rather
  // than a blank label.
  if (!entry || !entry->name || entry->name->empty()) return std::nullopt;
  return entry->name;
}

// The name a permission's client goes by: a path's last part, the rest of an
// "other:" identity, the app's own name, else the identifier as it stands.
std::string appName(const std::string& client) {
  // Six is the length of "other:", so "other:backup" becomes "backup" with no desktop entry looked
  // up.
  if (client.starts_with("other:")) return client.substr(6);
  return desktopName(client).value_or(client);
}

// A path is cut to its last part, so "/usr/bin/tool" shows as "tool"; addPermissionSection puts
// the whole path in the tooltip.
std::string clientDisplayName(const AppPermission& permission) {
  if (permission.clientIsPath) return std::filesystem::path(permission.client).filename().string();
  return appName(permission.client);
}

// Fills name and file from one lookup. An "other:" client skips the lookup, and one with no
// desktop file finds nothing; in both cases file stays empty and "other" stands in for it.
core::AppIdentity iconIdentity(const std::string& client) {
  std::string file;
  std::string name = client.starts_with("other:") ? client.substr(6) : desktopName(client, &file).value_or(client);
  return {client, std::move(name), client, file.empty() ? std::string("other") : file, core::AppIdentity::Kind::app};
}

// The layout has no parent yet. The caller must add it to another layout, which then owns it and
// lets clearContent reach its widgets.
QHBoxLayout* row(int spacing) {
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// ---- Protections

void fillProtections(SecurityCard& card, const SecurityModel& model) {
  // Cleared before the reading is checked, so the busy bar or the new rows replace the old content
  // instead of piling up below it.
  auto& content = card.clearContent();
  const auto& settings = model.settings();
  if (!settings) {
    content.addWidget(busyBar(&card));
    return;
  }
  const auto scheme = desktopColorScheme();
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  int line = 0;
  for (const auto& setting : SecurityText::settings(*settings)) {
    // Comparing an optional with false is true only for a known off. An unknown state is not
    // highlighted, however important the protection is.
    const bool offAndImportant = setting.isOn == false && setting.important;
    std::string symbol = "questionmark.circle";
    QColor tint = Tokens::Colors::secondaryLabel(scheme);
    // The order of the tests matters. Unavailable comes first because it has no on/off value, and
    // important-and-off comes before plain off. Secure Boot off gets the orange warning, the
    // firewall off a grey slashed shield, and an unreadable state keeps the question mark set
    // above.
    if (!setting.available) {
      symbol = "minus.circle";
    } else if (setting.isOn == true) {
      symbol = "checkmark.shield.fill";
      tint = Tokens::Colors::good(scheme, AccessibilitySettings::shared().contrast());
    } else if (offAndImportant) {
      symbol = "exclamationmark.shield.fill";
      tint = Tokens::Colors::system(SystemColor::orange, scheme);
    } else if (setting.isOn == false) {
      symbol = "shield.slash";
    }
    auto* icon = new RowSymbol(symbol, tint, &card);
    auto* title = cardLabel(setting.title, Tokens::Typography::body(), false, &card);
    auto* state = cardLabel(SecurityText::stateWord(setting), Tokens::Typography::body(), !offAndImportant, &card);
    if (offAndImportant) tintLabel(*state, Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
    const QString help = plainToolTip(setting.help);
    std::vector<QWidget*> cells{icon, title, state};
    if (!setting.detail.empty()) {
      auto* detail = cardLabel(setting.detail, Tokens::Typography::subheadline(), true, &card);
      // A narrow window wraps the detail rather than widening the page.
      detail->setWordWrap(true);
      grid->addWidget(detail, line, 3);
      // Only rows with a detail use this column, so it is given room only when one exists.
      grid->setColumnStretch(3, 1);
      cells.push_back(detail);
    }
    // A grid row is not a widget of its own, so each cell carries the help text.
    for (QWidget* cell : cells) cell->setToolTip(help);
    // The title speaks for the whole row, for example "Secure Boot, On", since icon, state and
    // detail are separate widgets.
    std::string spoken = setting.title + ", " + SecurityText::stateWord(setting);
    if (!setting.detail.empty()) spoken += ", " + setting.detail;
    title->setAccessibleName(QString::fromStdString(spoken));
    grid->addWidget(icon, line, 0);
    grid->addWidget(title, line, 1);
    grid->addWidget(state, line, 2);
    ++line;
  }
  // No cell sits in this column. It takes up spare width, so that icon, title and state stay
  // together at the left.
  grid->setColumnStretch(4, 1);
  // Hands the grid to the content column; the next clearContent finds it there as a nested layout
  // and removes its cells.
  content.addLayout(grid);
}

// ---- Permissions

void addPermissionSection(QVBoxLayout& content, QWidget* card, PermissionKind kind,
                          const std::vector<AppPermission>& items) {
  // Builds one kind's header and a line for each of its items. The widgets are children of the
  // card while the layouts only place them, which is why clearing has to walk the nested layouts.
  auto* section = new QVBoxLayout;
  section->setContentsMargins(0, 4, 0, 0);
  section->setSpacing(8);
  auto* header = cardLabel(SecurityText::permissionTitle(kind), Tokens::Typography::subheadlineSemibold(), false, card);
  header->setToolTip(plainToolTip(SecurityText::permissionDetail(kind)));
  section->addWidget(header);
  for (const auto& item : items) {
    auto* line = row(8);
    QWidget* icon = nullptr;
    // A path is a bare program, so it gets a terminal symbol and no desktop entry lookup. The
    // width of 20 matches the app icons and keeps the names aligned.
    if (item.clientIsPath) {
      icon = new RowSymbol("terminal", Tokens::Colors::secondaryLabel(desktopColorScheme()), card);
      icon->setFixedWidth(20);
    } else {
      icon = new AppIconView(iconIdentity(item.client), 20, card);
    }
    line->addWidget(icon);
    auto* name = cardLabel(clientDisplayName(item), Tokens::Typography::subheadline(), false, card);
    line->addWidget(name);
    // Some permissions are about another app; the arrow then names the one acted on.
    if (item.target)
      line->addWidget(cardLabel("\u2192 " + appName(*item.target), Tokens::Typography::subheadline(), true, card));
    line->addStretch(1);
    line->addWidget(cardLabel(item.allowed ? uiText("Allowed") : uiText("Not allowed"),
                              Tokens::Typography::subheadline(), !item.allowed, card));
    // The label shows only a path's last part, so the tooltip gives the full path; for other
    // clients it explains the permission.
    const QString tip = plainToolTip(item.clientIsPath ? item.client : SecurityText::permissionDetail(kind));
    // Runs after the line is complete so that every label gets the tooltip. The stretch is an item
    // without a widget, hence the null check.
    for (int i = 0; i < line->count(); ++i)
      if (auto* widget = line->itemAt(i)->widget()) widget->setToolTip(tip);
    section->addLayout(line);
  }
  content.addLayout(section);
}

// Tells three cases apart: no reading yet, a reading that holds no list, and a list that may
// itself have kinds that couldn't be read.
void fillPermissions(SecurityCard& card, const SecurityModel& model) {
  auto& content = card.clearContent();
  const auto& reading = model.permissions();
  if (!reading) {
    content.addWidget(busyBar(&card));
    return;
  }
  // Gives null when the reading holds another alternative than Read; that is an answer, so it gets
  // an explanation and not the busy bar.
  const auto* read = std::get_if<core::PermissionsReading::Read>(&reading->value);
  if (!read) {
    content.addWidget(note(
        uiText("%@ keeps this list where Ombrelith can't read it. Ombrelith only reads the list.", core::systemName()),
        &card));
    return;
  }
  // "No app has asked" is claimed only when every kind could be read. With unread kinds the note
  // below speaks instead.
  if (read->permissions.empty() && read->unreadable.empty())
    content.addWidget(note(uiText("No app has asked for any of these."), &card));
  // Grouping is given the same naming function that labels the rows, so both work from the names
  // the user sees.
  for (const auto& [kind, items] : SecurityModel::groupPermissions(read->permissions, clientDisplayName))
    addPermissionSection(content, &card, kind, items);
  if (!read->unreadable.empty()) {
    auto* notes = new QVBoxLayout;
    notes->setContentsMargins(0, 4, 0, 0);
    notes->setSpacing(8);
    notes->addWidget(note(SecurityText::unreadableNote(read->unreadable), &card));
    // The pointer to Devices helps only when the camera list is among the missing ones.
    if (std::ranges::find(read->unreadable, PermissionKind::camera) != read->unreadable.end())
      notes->addWidget(note(uiText("Devices shows which apps actually used the camera and microphone."), &card));
    content.addLayout(notes);
  }
}

// ---- Kernel modules

void fillSystemExtensions(SecurityCard& card, const SecurityModel& model) {
  // As in the other cards, a missing reading shows the busy bar, while an empty list is an answer
  // and gets a sentence.
  auto& content = card.clearContent();
  const auto& items = model.systemExtensions();
  if (!items) {
    content.addWidget(busyBar(&card));
    return;
  }
  if (items->empty())
    content.addWidget(note(uiText("None. Every kernel module comes with %@.", core::systemName()), &card));
  const auto scheme = desktopColorScheme();
  for (const auto& item : *items) {
    auto* line = row(12);
    const bool kernel = item.kind == core::SystemExtensionItem::Kind::kernelExtension;
    auto* icon = new RowSymbol(kernel ? "cpu" : "puzzlepiece.extension", Tokens::Colors::secondaryLabel(scheme), &card);
    icon->setFixedWidth(20);
    // Kept at the top, so the icon stays beside the name when the details wrap onto more lines.
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(cardLabel(item.name, Tokens::Typography::body(), false, &card));
    std::string detail;
    // Joins the parts that aren't empty, with a dot only between two of them. A module without a
    // version reads "Kernel module · vboxdrv", with no dot left hanging.
    for (const auto& part : {SecurityText::extensionKind(item), item.identifier, item.version}) {
      if (part.empty()) continue;
      if (!detail.empty()) detail += " \u00B7 ";
      detail += part;
    }
    auto* details = cardLabel(detail, Tokens::Typography::subheadline(), true, &card);
    details->setWordWrap(true);
    texts->addWidget(details);
    line->addLayout(texts, 1);
    line->addWidget(cardLabel(SecurityText::stateWord(item.isOn), Tokens::Typography::body(), true, &card), 0,
                    Qt::AlignTop);
    content.addLayout(line);
  }
}

// ---- Browser extensions

std::string lowerName(const std::string& name) { return QString::fromStdString(name).toLower().toStdString(); }

// Takes the items by value because it sorts them; the model's own list keeps its order.
void addBrowserSection(QVBoxLayout& content, QWidget* card, core::Browser browser,
                       std::vector<core::BrowserExtension> items) {
  auto* section = new QVBoxLayout;
  section->setContentsMargins(0, 4, 0, 0);
  section->setSpacing(8);
  auto* header = row(8);
  const std::string id(core::bundleID(browser));
  header->addWidget(
      new AppIconView({id, SecurityText::browserName(browser), id, "other", core::AppIdentity::Kind::app}, 20, card));
  header->addWidget(
      cardLabel(SecurityText::browserName(browser), Tokens::Typography::subheadlineSemibold(), false, card));
  header->addStretch(1);
  section->addLayout(header);
  // Compares lowercased names, so "uBlock" comes before "Zoom", which plain character order would
  // reverse. Names equal apart from case keep the order they were read in.
  std::ranges::stable_sort(items, {}, [](const core::BrowserExtension& e) { return lowerName(e.name); });
  for (const auto& extension : items) {
    auto* line = row(12);
    line->addWidget(cardLabel(extension.name, Tokens::Typography::subheadline(), false, card));
    // Only an extension known to be off is marked, so a line without the word is not a promise
    // that it is on.
    if (extension.isOn == false) {
      auto* off = cardLabel(uiText("Off"), Tokens::Typography::subheadline(), true, card);
      tintLabel(*off, Tokens::Colors::quaternaryFill(desktopColorScheme()).darker(180));
      line->addWidget(off);
    }
    const auto access = extension.access();
    // Access to every website changes how the summary label is drawn, so the widest reach stands
    // out from the rest.
    const bool everySite = std::ranges::find(access, core::ExtensionAccess::everySite) != access.end();
    // Wrapped rather than cut, so a narrow window still shows every kind of access.
    auto* summary =
        cardLabel(SecurityText::accessSummary(extension), Tokens::Typography::subheadline(), !everySite, card);
    summary->setWordWrap(true);
    summary->setAlignment(Qt::AlignRight | Qt::AlignTop);
    std::string permissions;
    // The tooltip lists the permissions as the extension declares them, such as "tabs, storage",
    // behind the plainer summary.
    for (const auto& permission : extension.permissions) permissions += (permissions.empty() ? "" : ", ") + permission;
    summary->setToolTip(plainToolTip(permissions));
    line->addWidget(summary, 1);
    section->addLayout(line);
  }
  content.addLayout(section);
}

void fillBrowsers(SecurityCard& card, const SecurityModel& model) {
  auto& content = card.clearContent();
  const auto& reading = model.browsers();
  if (!reading) {
    content.addWidget(busyBar(&card));
    return;
  }
  if (reading->extensions.empty() && reading->blocked.empty())
    content.addWidget(note(uiText("No browser extensions installed."), &card));
  // Walks the browsers in their declared order and picks out each one's extensions, so the
  // sections don't depend on how the reading is ordered. Browsers without extensions get no
  // section.
  for (auto browser : core::allCases<core::Browser>()) {
    std::vector<core::BrowserExtension> items;
    for (const auto& extension : reading->extensions)
      if (extension.browser == browser) items.push_back(extension);
    if (!items.empty()) addBrowserSection(content, &card, browser, std::move(items));
  }
  // Stands below whatever could be read, since one browser's folder can be closed while another's
  // is open.
  if (!reading->blocked.empty()) content.addWidget(note(SecurityText::blockedNote(reading->blocked), &card));
}

}  // namespace

SecurityModel* SecurityView::model() const { return model_; }

// The delegated constructor runs first, as both add functions need the column and the Protections
// card. Each inserts directly below Protections, so the card added last ends up higher:
// Protections, profiles, unlocks, then permissions.
SecurityView::SecurityView(const SecurityServices& services, QWidget* parent)
    : SecurityView(services.security.get(), parent) {
  addUnlocksCard(new UnlocksCard(services.unlocks, services.runner.get()));
  addProfilesCard(new ProfilesCard(services.profiles, services.runner.get()));
}

SecurityView::SecurityView(SecurityModel* model, QWidget* parent) : QScrollArea(parent), model_(model) {
  // Lets the page follow the width of the viewport, which is what makes the wrapping labels wrap.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The page's own background in the desktop's scheme, shown wherever the
  // page is placed.
  viewport()->setPalette(Tokens::Colors::palette(desktopColorScheme()));
  viewport()->setAutoFillBackground(true);
  auto* page = new QWidget(this);
  page->setAutoFillBackground(false);
  column_ = new QVBoxLayout(page);
  // The window already insets its pages; the cards line up with the page's title.
  column_->setContentsMargins(0, 0, 0, 24);
  column_->setSpacing(Tokens::customization().density() == CardDensity::compact ? 8 : 12);

  protections_ = new SecurityCard(uiText("Protections"), page);
  // The button sits in the card's header, outside the content that fillProtections clears, so it
  // stays through each rebuild.
  protections_->addHeaderButton(uiText("Refresh"), [this] { load(); });
  permissions_ = new SecurityCard(uiText("What apps are allowed to do"), page);
  systemExtensions_ = new SecurityCard(uiText("Kernel modules"), page);
  browsers_ = new SecurityCard(uiText("Browser extensions"), page);
  column_->addWidget(protections_);
  column_->addWidget(permissions_);
  column_->addWidget(systemExtensions_);
  column_->addWidget(browsers_);
  // Takes the spare height, so a short page keeps its cards at the top. The cards inserted later
  // go above it.
  column_->addStretch(1);
  // The page's layout must be in place before this call, or Qt would not show the page. It also
  // makes widget() return the page, which the add functions rely on.
  setWidget(page);
  // Comes last because it fills the cards at once and so needs all four.
  connectModel();
}

// The card becomes a child of the page, which then owns it. Its place is looked up from
// Protections rather than given as a fixed number.
void SecurityView::addUnlocksCard(QWidget* card) {
  card->setParent(widget());
  column_->insertWidget(column_->indexOf(protections_) + 1, card);
}

void SecurityView::addProfilesCard(QWidget* card) {
  card->setParent(widget());
  column_->insertWidget(column_->indexOf(protections_) + 1, card);
}

void SecurityView::followModel(SecurityModel* model) {
  // The same model again would only rebuild all cards for nothing.
  if (model == model_) return;
  model_ = model;
  // Shows what the new model already holds but starts no reading; that waits for the next show or
  // Refresh.
  connectModel();
}

void SecurityView::connectModel() {
  // The old model's connections go first. Otherwise its signals would keep rebuilding these cards,
  // and following it again later would connect it twice.
  for (const auto& connection : connections_) disconnect(connection);
  connections_.clear();
  if (model_) {
    // Each signal rebuilds only its own card. The lambdas read model_ when they run and don't
    // check it for null, so a connection must not outlive the model's turn here.
    connections_ << connect(model_, &SecurityModel::settingsChanged, this,
                            [this] { fillProtections(*protections_, *model_); });
    connections_ << connect(model_, &SecurityModel::permissionsChanged, this,
                            [this] { fillPermissions(*permissions_, *model_); });
    connections_ << connect(model_, &SecurityModel::systemExtensionsChanged, this,
                            [this] { fillSystemExtensions(*systemExtensions_, *model_); });
    connections_ << connect(model_, &SecurityModel::browsersChanged, this,
                            [this] { fillBrowsers(*browsers_, *model_); });
  }
  // A model that was loaded earlier may not signal again, so the cards are filled now from what it
  // has.
  rebuildAll();
}

void SecurityView::rebuildAll() {
  // Without a model the cards look as they do before a first reading.
  if (!model_) {
    for (auto* card : {protections_, permissions_, systemExtensions_, browsers_})
      card->clearContent().addWidget(busyBar(card));
    return;
  }
  fillProtections(*protections_, *model_);
  fillPermissions(*permissions_, *model_);
  fillSystemExtensions(*systemExtensions_, *model_);
  fillBrowsers(*browsers_, *model_);
}

// Starts the readings and returns without touching a card; the model's signals do the redrawing.
// Does nothing without a model.
void SecurityView::load() {
  if (model_) model_->load();
}

// Each time the page is shown it asks for fresh readings, so changes made elsewhere in the
// meantime appear.
void SecurityView::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  load();
}

}  // namespace ombrelith::ui
