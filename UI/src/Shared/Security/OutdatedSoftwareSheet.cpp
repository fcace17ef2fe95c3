/*
 * Turns outdated packages and runtimes into words, symbols and one suggested action each, and
 * shows them in a dialog. The functions in OutdatedSoftwareTexts build no widgets; rebuild() asks
 * the model for its rows and passes each item and its concern through them. When the model signals
 * a change, the sheet closes if it is no longer presented, and otherwise rebuilds its contents and
 * then opens the message boxes that are due. An upgrade therefore takes two steps: a button calls
 * prepareUpgrade, the model's confirming state opens a question, and the answer calls upgrade or
 * cancelConfirmation. An outcome held by the model is shown in a box of its own and dismissed when
 * that box closes.
 */
#include "UI/Shared/Security/OutdatedSoftwareSheet.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Projects/InstalledSoftwareParsing.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/ConfirmationButtons.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"

namespace ombrelith::ui {

namespace OutdatedSoftwareTexts {

namespace {

using C = core::SoftwareConcern;

// Separates red from orange for vulnerabilities. Unknown, low and medium all count as not serious,
// so an unrated vulnerability shows orange.
bool isSerious(core::Vulnerability::Severity severity) {
  return severity == core::Vulnerability::Severity::high || severity == core::Vulnerability::Severity::critical;
}

std::string softwareDate(core::Date date) { return HistoryDates::abbreviatedDate(date, core::LocalCalendar::current()); }

}  // namespace

// Matches three concerns by type and gives the update arrow to the rest, so Deprecated shares it
// with a plain newer version. The returned views point at string literals, which is what lets
// SoftwareSymbol keep one without copying it. A name built at run time would break that.
std::string_view concernSymbol(const core::SoftwareConcern& concern) {
  return std::visit(
      [](const auto& c) -> std::string_view {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Vulnerable>) return "exclamationmark.shield.fill";
        if constexpr (std::is_same_v<T, C::Unsupported>) return "xmark.shield.fill";
        if constexpr (std::is_same_v<T, C::EndingSoon>) return "clock.badge.exclamationmark";
        return "arrow.up.circle";
      },
      concern.value);
}

// Only a vulnerability is graded by severity: critical gives red, medium gives orange. Unsupported
// software is red whatever else is known, and Deprecated falls through to the secondary tint.
Tint concernTint(const core::SoftwareConcern& concern) {
  if (const auto* v = std::get_if<C::Vulnerable>(&concern.value)) return isSerious(v->severity) ? Tint::red : Tint::orange;
  if (std::holds_alternative<C::Unsupported>(concern.value)) return Tint::red;
  if (std::holds_alternative<C::EndingSoon>(concern.value)) return Tint::orange;
  return Tint::secondary;
}

std::string severityWord(core::Vulnerability::Severity severity) {
  using S = core::Vulnerability::Severity;
  switch (severity) {
    case S::unknown:
      // Vulnerability severity: none given.
      return uiText("not rated");
    case S::low:
      return uiText("low");
    case S::medium:
      return uiText("medium");
    case S::high:
      return uiText("high");
    case S::critical:
      return uiText("critical");
  }
  // Reached only if the value matches no case above; it then reads the same as an unrated one.
  return uiText("not rated");
}

std::string originWords(core::InstalledSoftware::Origin origin) {
  using O = core::InstalledSoftware::Origin;
  switch (origin) {
    case O::homebrew:
    case O::homebrewItself:
      return "Homebrew";
    case O::homebrewCask:
      // A Homebrew cask.
      return uiText("Homebrew app");
    case O::pyenv:
      return "pyenv";
    case O::nvm:
      return "nvm";
    case O::fnm:
      return "fnm";
    case O::rbenv:
      return "rbenv";
    case O::asdf:
      return "asdf";
    case O::mise:
      return "mise";
    case O::volta:
      return "Volta";
    case O::apple:
      return core::systemName();
    case O::appUpdater:
      // An app's own software-update framework.
      return uiText("Its built-in updater");
  }
  return {};
}

// Joins a sentence about the concern with the origin and, if there is one, the component. For a
// Homebrew item with three vulnerabilities, the worst high, the English text is "3 known
// vulnerabilities, the worst high · Homebrew". The count comes from the item but the severity from
// the concern, so the two must describe the same scan.
std::string concernLine(const core::InstalledSoftware& item, const core::SoftwareConcern& concern) {
  std::string text = std::visit(
      [&](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Vulnerable>) {
          // Outdated Software: how many, and the highest severity, e.g. high.
          return uiText("%lld known vulnerabilities, the worst %@",
                        static_cast<std::int64_t>(item.vulnerabilities.size()), severityWord(c.severity));
        } else if constexpr (std::is_same_v<T, C::Unsupported>) {
          // Without an end date there is nothing to put after "since", so the line names Homebrew
          // as the one that ended support.
          if (!c.since) return uiText("No longer supported by Homebrew");
          // Outdated Software: a runtime past its end of life.
          return uiText("No security fixes since %@", softwareDate(*c.since));
        } else if constexpr (std::is_same_v<T, C::EndingSoon>) {
          // Outdated Software: a runtime's end of life soon.
          return uiText("Security fixes end %@", softwareDate(c.date));
        } else if constexpr (std::is_same_v<T, C::Deprecated>) {
          return uiText("Deprecated by Homebrew");
        } else {
          (void)c;
          // The system's own copy is updated with the system (there is no
          // separate set of developer tools here).
          if (item.origin == core::InstalledSoftware::Origin::apple)
            return uiText("Comes with %@, and is updated with it", core::systemName());
          // The check for the system's own copy comes first, so such an item shows no version
          // number even when latest is set. Other items name the version if it is known and
          // otherwise only say that there is one.
          if (item.latest) return uiText("Version %@ is out", *item.latest);
          return uiText("A newer version is out");
        }
      },
      concern.value);
  text += " · " + originWords(item.origin);
  if (item.component) text += ", " + *item.component;
  return text;
}

// Puts each identifier and summary on its own line, with no line break after the last. Items
// without vulnerabilities give an empty string.
std::string vulnerabilityList(const core::InstalledSoftware& item) {
  std::string text;
  for (const auto& vulnerability : item.vulnerabilities) {
    if (!text.empty()) text += "\n";
    text += vulnerability.id + ": " + vulnerability.summary;
  }
  return text;
}

std::optional<std::string> installCommand(const core::InstalledSoftware& item, const core::SoftwareConcern& concern) {
  if (!std::holds_alternative<C::Unsupported>(concern.value)) return std::nullopt;
  const auto formula = item.replacementFormula();
  if (!formula) return std::nullopt;
  return "brew install " + *formula;
}

// Picks one action per row, and the order of the tests matters. A replacement command wins over
// everything, then opening a self-updating app, then a command for another manager, and last a
// Homebrew upgrade. With the upgrade tested first, an unsupported formula would be offered a new
// build of itself rather than its replacement.
RowAction rowAction(const core::InstalledSoftware& item, const core::SoftwareConcern& concern) {
  using O = core::InstalledSoftware::Origin;
  if (auto command = installCommand(item, concern)) return {RowAction::Kind::copy, *command};
  // An app with its own updater but no known path can't be opened, so it goes on to the next test
  // and may still get a command to copy.
  if (item.origin == O::appUpdater && item.path) return {RowAction::Kind::open, *item.path};
  // Casks and Homebrew itself have origins of their own, so they take this branch too and are
  // never given the upgrade action. If there is no update command, the default RowAction is
  // returned.
  if (item.origin != O::homebrew) {
    if (auto command = projects::InstalledSoftwareParsing::updateCommand(item))
      return {RowAction::Kind::copy, *command};
    return {};
  }
  // Only items of plain homebrew origin get this far. The action's text is the formula name here,
  // not a command, and is passed to prepareUpgrade.
  return {RowAction::Kind::upgrade, item.name};
}

// Collects the names for "Upgrade All". Its two tests pick the same rows that rowAction gives the
// upgrade action, so a change to one function needs the same change in the other, or the button
// would cover rows that show a different action. Row order is kept.
std::vector<std::string> upgradableFormulae(const std::vector<Row>& rows) {
  std::vector<std::string> names;
  for (const auto& [item, concern] : rows) {
    if (item.origin != core::InstalledSoftware::Origin::homebrew) continue;
    if (installCommand(item, concern)) continue;  // offered "brew install …" instead
    names.push_back(item.name);
  }
  return names;
}

// Tests the setting first, so an old scan isn't mentioned once checking is turned off. After that
// come "never scanned", "scanned", and "scanned with some skipped"; three skipped packages add a
// second sentence with the number 3.
std::string statusText(bool checks, const std::optional<core::Date>& scannedAt, std::size_t skipped, core::Date now) {
  if (!checks)
    return uiText("End of life only. Settings → Privacy can also check Homebrew's packages for known vulnerabilities.");
  if (!scannedAt) return uiText("Not checked for vulnerabilities yet.");
  const auto when = HistoryDates::relative(*scannedAt, now);
  // e.g. 2 hours ago.
  if (skipped == 0) return uiText("Checked for known vulnerabilities %@.", when);
  // e.g. 2 hours ago; then how many packages it couldn't check.
  return uiText("Checked for known vulnerabilities %@. Homebrew couldn't check %lld.", when,
                static_cast<std::int64_t>(skipped));
}

// With checking off, the text promises only that nothing is past its end of life, because
// vulnerabilities were not looked at.
std::string emptyDescription(bool checks) {
  if (checks)
    return uiText("Nothing installed is past its end of life, and Homebrew's packages have no known vulnerabilities.");
  return uiText("Nothing installed is past its end of life. To check Homebrew's packages for known vulnerabilities "
                "too, turn it on in Settings → Privacy.");
}

std::string confirmationTitle(const std::vector<std::string>& formulae) {
  // Outdated Software: confirmation title, Homebrew formula names.
  return uiText("Upgrade %@?", core::Formatters::andList(formulae));
}

// Puts the plan above the fixed explanation, one entry per line with a blank line between the two.
// A plan of "a" and "b" gives "a", "b", an empty line, then the sentence. An empty plan leaves
// only the sentence, without blank lines on top.
std::string confirmationMessage(const std::vector<std::string>& plan) {
  const std::string sentence = uiText(
      "Homebrew updates itself, then upgrades these and anything that depends on them. Services they run keep the "
      "old version until they restart.");
  if (plan.empty()) return sentence;
  std::string text;
  for (const auto& line : plan) text += line + "\n";
  return text + "\n" + sentence;
}

}  // namespace OutdatedSoftwareTexts

namespace {

namespace T = OutdatedSoftwareTexts;

QColor softwareTint(T::Tint tint, ColorScheme scheme) {
  switch (tint) {
    case T::Tint::red:
      return Tokens::Colors::system(SystemColor::red, scheme);
    case T::Tint::orange:
      return Tokens::Colors::system(SystemColor::orange, scheme);
    case T::Tint::secondary:
      // Leaves the switch so that the secondary tint and a value outside the enumeration share the
      // colour below.
      break;
  }
  return Tokens::Colors::secondaryLabel(scheme);
}

// A symbol drawn in a tint, `side` points square.
class SoftwareSymbol : public QWidget {
 public:
  // The fixed size keeps layouts from stretching the symbol, so the rectangle it is painted into
  // stays square.
  SoftwareSymbol(std::string_view name, QColor tint, int side) : name_(name), tint_(tint) { setFixedSize(side, side); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, name_, QRectF(rect()), tint_);
  }

 private:
  // A view, not a copy: the characters must outlive the widget. The names passed in this code are
  // literals or come from concernSymbol, which returns literals.
  std::string_view name_;
  QColor tint_;
};

}  // namespace

// Builds the header once and leaves two empty layouts, content_ and footer_, which rebuild() fills
// again and again. The model is held by reference and must outlive the sheet. The clock starts as
// the reference clock and can be exchanged with setClock.
OutdatedSoftwareSheet::OutdatedSoftwareSheet(OutdatedSoftwareModel& model, QWidget* parent)
    : QDialog(parent), model_(model), clock_([] { return core::ReferenceClock::now(); }) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("Outdated Software")));
  // The 48 is the left and right margin of 24 each, so 640 of the 688 points are left for the
  // contents.
  setFixedWidth(640 + 48);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new SoftwareSymbol("shippingbox", Tokens::Colors::secondaryLabel(scheme), 32), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(cardLabel(uiText("Outdated Software"), Tokens::Typography::figure(28), false));
  titles->addWidget(cardWrappedLabel(
      uiText("Packages and languages on this computer that no longer get security fixes, or have known "
             "vulnerabilities: from Homebrew, version managers like pyenv and nvm, and %@'s own.",
             core::systemName()),
      Tokens::Typography::body(), true));
  header->addLayout(titles, 1);
  column->addLayout(header);

  content_ = new QVBoxLayout;
  // The stretch gives spare height to the contents, so the footer stays at the bottom at its own
  // height.
  column->addLayout(content_, 1);
  footer_ = new QVBoxLayout;
  footer_->setSpacing(12);
  column->addLayout(footer_);

  // However the sheet goes (Done, Return, Escape, the window's close), the
  // presentation ends.
  connect(this, &QDialog::finished, this, [this] { model_.setPresented(false); });
  connect(&model_, &OutdatedSoftwareModel::changed, this, [this] {
    // The model can end the presentation itself. reject() then emits finished, whose handler calls
    // setPresented(false) as for every other way of closing. The visibility test keeps a change
    // that arrives before the sheet is shown from rejecting it, and returning early avoids
    // refilling a sheet that has just closed.
    if (!model_.isPresented() && isVisible()) {
      reject();
      return;
    }
    rebuild();
    presentDialogs();
  });
  rebuild();
}

// Rebuilds at once, because both the choice of rows and the "checked … ago" text depend on the
// time. The clock is called during this call, so it must not be empty.
void OutdatedSoftwareSheet::setClock(Clock clock) {
  clock_ = std::move(clock);
  rebuild();
}

// Throws away the contents and the footer and builds both from the model's present state. Nothing
// in them survives a change, so no pointer to a row, button or label may be kept between calls.
// Loading takes precedence over rows, and rows over the "nothing needs updating" message; the
// footer is built in all three cases.
void OutdatedSoftwareSheet::rebuild() {
  discardLayoutItems(*content_);
  discardLayoutItems(*footer_);
  const auto scheme = desktopColorScheme();
  // Read once, so the rows and the status text are judged at the same moment.
  const auto now = clock_();
  const bool checks = model_.checksVulnerabilities();
  const auto rows = model_.needingAttention(now);

  if (model_.isLoading()) {
    auto* busy = new QProgressBar;
    // Equal minimum and maximum turn a Qt progress bar into a busy indicator without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(160);
    auto* frame = new QWidget;
    frame->setMinimumHeight(160);
    auto* centre = new QVBoxLayout(frame);
    centre->addWidget(busy, 0, Qt::AlignCenter);
    content_->addWidget(frame);
  } else if (!rows.empty()) {
    auto* list = new QWidget;
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(8, 8, 8, 8);
    lines->setSpacing(8);
    for (const auto& [item, concern] : rows) {
      auto* row = new QHBoxLayout;
      row->setSpacing(12);
      auto* mark = new QWidget;
      mark->setFixedWidth(18);
      auto* markColumn = new QVBoxLayout(mark);
      markColumn->setContentsMargins(0, 2, 0, 0);
      markColumn->addWidget(new SoftwareSymbol(T::concernSymbol(concern), softwareTint(T::concernTint(concern), scheme), 16));
      markColumn->addStretch();
      row->addWidget(mark);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(cardLabel(item.titleWithVersion(), Tokens::Typography::body(), false));
      auto* line = cardWrappedLabel(T::concernLine(item, concern), Tokens::Typography::subheadline(), true);
      // Set on each row whatever its concern, so an item listed as unsupported still gives its
      // vulnerabilities here if it has some.
      line->setToolTip(plainToolTip(T::vulnerabilityList(item)));
      texts->addWidget(line);
      texts->addStretch();
      row->addLayout(texts, 1);
      const auto action = T::rowAction(item, concern);
      // Stays null for an action of kind none, and the row is then laid out without a button.
      QPushButton* button = nullptr;
      switch (action.kind) {
        case T::RowAction::Kind::copy:
          button = new QPushButton(QString::fromStdString(uiText("Copy Command")));
          button->setToolTip(plainToolTip(action.text));
          // The command is captured as a copy because action and rows are local to rebuild() and
          // are gone by the time of a click. The other row buttons copy their text for the same
          // reason.
          connect(button, &QPushButton::clicked, this, [command = action.text] {
            if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(command));
          });
          break;
        case T::RowAction::Kind::open:
          // Outdated Software: opens an app to update it.
          button = new QPushButton(QString::fromStdString(uiText("Open App")));
          button->setToolTip(plainToolTip(uiText("Open it and choose Check for Updates.")));
          connect(button, &QPushButton::clicked, this, [path = action.text] {
            // fromLocalFile turns the path into a file URL and escapes it where needed; parsing
            // the path directly as a URL could misread characters such as "#" or "%".
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
          });
          break;
        case T::RowAction::Kind::upgrade:
          // Outdated Software: one Homebrew formula.
          button = new QPushButton(QString::fromStdString(uiText("Upgrade…")));
          // Greyed out while an upgrade runs, so this sheet can't prepare a second one. The
          // rebuild on a later change of the model enables it again.
          button->setEnabled(!model_.isUpgrading());
          // Passes a list with a single name, the same form that "Upgrade All" uses. This only
          // prepares; the sheet calls upgrade() after the question has been answered.
          connect(button, &QPushButton::clicked, this, [this, name = action.text] { model_.prepareUpgrade({name}); });
          break;
        case T::RowAction::Kind::none:
          break;
      }
      if (button) row->addWidget(button, 0, Qt::AlignTop);
      lines->addLayout(row);
    }
    // Takes up the spare height when there are few rows, so they stay together at the top.
    lines->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    // Lets the list follow the width of the scroll area, which the wrapped lines need to break at
    // the visible edge.
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(280);
    content_->addWidget(scroll, 1);
  } else {
    auto* frame = new QWidget;
    frame->setMinimumHeight(160);
    auto* centre = new QVBoxLayout(frame);
    centre->addStretch();
    centre->addWidget(new SoftwareSymbol("checkmark.shield", Tokens::Colors::secondaryLabel(scheme), 32), 0,
                      Qt::AlignHCenter);
    auto* label = cardLabel(uiText("Nothing needs updating"), Tokens::Typography::headline(), false);
    label->setAlignment(Qt::AlignCenter);
    centre->addWidget(label);
    auto* description = cardWrappedLabel(T::emptyDescription(checks), Tokens::Typography::subheadline(), true);
    description->setAlignment(Qt::AlignCenter);
    centre->addWidget(description);
    centre->addStretch();
    content_->addWidget(frame);
  }

  auto* status = new QHBoxLayout;
  status->setSpacing(12);
  // There may be no scan yet. statusText then gets no date and a count of zero.
  const auto& scan = model_.scan();
  status->addWidget(cardWrappedLabel(T::statusText(checks, scan ? std::optional(scan->at) : std::nullopt,
                                                  scan ? scan->skipped.size() : 0, now),
                                    Tokens::Typography::subheadline(), true),
                    1);
  if (model_.isChecking() || model_.isUpgrading()) {
    auto* busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(16, 16);
    status->addWidget(busy);
  }
  if (checks) {
    // Outdated Software: runs the vulnerability check.
    auto* check = new QPushButton(QString::fromStdString(uiText("Check Now")));
    // Disabled during a check, so the button can't ask for another one on top of it.
    check->setEnabled(!model_.isChecking());
    // Reads the clock at the click rather than capturing now, which would be the time of the last
    // rebuild and could be long past.
    connect(check, &QPushButton::clicked, this, [this] { model_.checkVulnerabilities(clock_()); });
    status->addWidget(check);
  }
  footer_->addLayout(status);

  auto* buttons = new QHBoxLayout;
  const auto formulae = T::upgradableFormulae(rows);
  // With a single formula, its row button already does the same, so this one appears from two
  // upwards.
  if (formulae.size() >= 2) {
    auto* all = new QPushButton(QString::fromStdString(uiText("Upgrade All from Homebrew…")));
    all->setEnabled(!model_.isUpgrading());
    // Captures the list as it was when this button was built, so the names asked about match the
    // rows on screen.
    connect(all, &QPushButton::clicked, this, [this, formulae] { model_.prepareUpgrade(formulae); });
    buttons->addWidget(all);
  }
  buttons->addStretch();
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")));
  // Makes Return press Done. That accepts the dialog, which emits finished and ends the
  // presentation in the model.
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(done);
  footer_->addLayout(buttons);
}

// Opens a box for a pending confirmation and one for an outcome. It runs on each change of the
// model, perhaps many times while a box is up, so confirmation_ and outcome_ record the open boxes
// and prevent a second copy. open() returns immediately; the answers arrive through finished.
void OutdatedSoftwareSheet::presentDialogs() {
  if (model_.confirming && !confirmation_) {
    // The names this confirmation shows are the ones "Upgrade" upgrades,
    // whatever the model holds by the time the button is pressed.
    const auto formulae = model_.confirming->formulae;
    auto* box = new QMessageBox(this);
    confirmation_ = box;
    // Qt deletes the box after it closes, so the finished handler must clear confirmation_ rather
    // than leave it pointing at a deleted widget.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setPalette(palette());
    box->setAutoFillBackground(true);
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(T::confirmationTitle(formulae)));
    box->setInformativeText(QString::fromStdString(T::confirmationMessage(model_.plan())));
    // Plain text keeps formula names and plan lines from being read as markup. The loop comes
    // after the texts are set because QMessageBox creates the label for the informative text only
    // when that text is given.
    for (auto* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    // Outdated Software: confirms brew upgrade.
    auto* upgrade = box->addButton(QString::fromStdString(uiText("Upgrade")), QMessageBox::AcceptRole);
    addCancelAsDefault(*box);
    connect(box, &QMessageBox::finished, this, [this, box, upgrade, formulae] {
      // Cleared before the model is called: upgrade or cancelConfirmation may signal a change that
      // comes straight back to presentDialogs, where a stale pointer would block the next
      // confirmation.
      confirmation_ = nullptr;
      // Only a press of this very button upgrades. Cancel, Escape and closing the window all count
      // as cancelling.
      if (box->clickedButton() == upgrade)
        model_.upgrade(formulae);
      else
        model_.cancelConfirmation();
    });
    box->open();
  }
  // Works like the confirmation but has a single button, so however the box closes, the outcome is
  // dismissed.
  if (model_.outcome() && !outcome_) {
    auto* box = new QMessageBox(this);
    outcome_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setPalette(palette());
    box->setAutoFillBackground(true);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(*model_.outcome()));
    box->addButton(QMessageBox::Ok);
    connect(box, &QMessageBox::finished, this, [this] {
      // Cleared first for the same reason as confirmation_, so that an outcome following this one
      // can be shown.
      outcome_ = nullptr;
      model_.dismissOutcome();
    });
    box->open();
  }
}

// Lists the label texts of the sheet without captions of buttons. The message boxes are children
// of the sheet, so the search finds their labels too; window() returns the box for those, which is
// how they are left out. isHidden() tests the label itself, not the widgets around it.
std::vector<std::string> OutdatedSoftwareSheet::texts() const {
  std::vector<std::string> result;
  for (auto* label : findChildren<QLabel*>())
    if (!label->isHidden() && !label->text().isEmpty() && !qobject_cast<QMessageBox*>(label->window()))
      result.push_back(label->text().toStdString());
  return result;
}

}  // namespace ombrelith::ui
