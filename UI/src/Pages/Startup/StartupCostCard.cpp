/*
 * Draws a card telling how long the computer stayed busy after the last login and which apps used
 * the processor most then. Static functions turn the measured cost into texts and a symbol name,
 * and the constructor lays these out once from the report it is given. Under the texts, each busy
 * app becomes a button that passes its identity to the history callback. Nothing is refreshed
 * later, so a new report needs a new card.
 */
#include "UI/Pages/Startup/StartupCostCard.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <memory>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {

// A symbol drawn in the secondary colour, hidden from screen readers unless
// it is given a name.
class StartupCostSymbol : public QWidget {
 public:
  // The symbol is kept as a view, so its text must outlive the widget; the callers in this card
  // pass string literals.
  StartupCostSymbol(std::string_view symbol, double side, double width, const std::string& accessibleName = {})
      : symbol_(symbol), side_(side) {
    setFixedSize(static_cast<int>(width), static_cast<int>(side));
    if (!accessibleName.empty()) setAccessibleName(QString::fromStdString(accessibleName));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The square symbol is centred in the wider box: side 22 in width 32 leaves 5 pixels on either
    // side.
    Symbols::paint(painter, symbol_, QRectF((width() - side_) / 2, 0, side_, side_),
                   Tokens::Colors::secondaryLabel(desktopColorScheme()));
  }

 private:
  std::string_view symbol_;
  double side_;
};

// "Monday 9:41 AM": the wide weekday, the hour with the locale's day period
// and the minute.
std::string startupWeekdayTime(core::Date at, std::string_view zoneID) {
  // ICU reports failure through the status, which is checked after each step; a failure gives an
  // empty text, never a partly formatted one.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::getDefault();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  // The j in the skeleton stands for the hour form the locale prefers, so the same moment can read
  // 9:41 AM in one locale and 09:41 in another.
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"EEEEjmm"), status);
  if (U_FAILURE(status)) return {};
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  // An empty zone leaves the formatter on the system's default time zone. The formatter takes
  // ownership of the zone created here.
  if (!zoneID.empty())
    format.adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneID.data(), static_cast<int32_t>(zoneID.size())))));
  icu::UnicodeString out;
  // ICU counts dates in milliseconds since the Unix epoch, hence the factor of 1000.
  format.format(core::ReferenceClock::toUnixSeconds(at) * 1000.0, out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace

std::string StartupCostCard::headline(const core::StartupCost& cost) {
  if (!cost.settledAfter) return uiText("Still busy 10 minutes after logging in");
  if (*cost.settledAfter < 60) return uiText("Calm within a minute of logging in");
  const auto duration = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(*cost.settledAfter));
  return uiText("Settled %@ after logging in", core::Formatters::duration(duration));
}

std::string StartupCostCard::summary(const core::StartupCost& cost, std::string_view zoneID) {
  // The start is the machine's boot; the ten minutes are counted from the login.
  return uiText("Last startup: %@ · the processor averaged %@ over the first 10 minutes",
                startupWeekdayTime(cost.bootedAt, zoneID), core::Formatters::percent(cost.averageCPU, 0));
}

std::string_view StartupCostCard::symbolName(const core::StartupCost& cost) {
  return cost.settledAfter ? "power" : "hourglass";
}

// An app without a bundle identifier can't be matched and counts as not starting at login.
bool StartupCostCard::startsWithComputer(const core::AppIdentity& app, const std::set<std::string>& startsAtLogin) {
  return app.bundleID && startsAtLogin.contains(*app.bundleID);
}

std::string StartupCostCard::appToolTip(const core::AppIdentity& app, bool startsWithComputer) {
  return startsWithComputer ? uiText("%@ starts with your computer. Click to see its history.", app.name)
                            : uiText("Show %@’s history", app.name);
}

StartupCostCard::StartupCostCard(StartupReport report, std::set<std::string> startsAtLogin, ShowHistory showHistory,
                                 QWidget* parent)
    : QWidget(parent) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  // Taller when its wrapped lines need it, never taller than they need.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);

  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  first->addWidget(new StartupCostSymbol(symbolName(report.cost), 22, 32), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(cardLabel(headline(report.cost), Tokens::Typography::headline(), false));
  auto* line = cardLabel(summary(report.cost), cardDigitsFont(Tokens::Typography::subheadline()), true);
  line->setWordWrap(true);
  texts->addWidget(line);
  first->addLayout(texts, 1);
  column->addLayout(first);

  // Without busy apps the card ends after the summary, and the list of buttons stays empty.
  if (report.apps.empty()) return;
  // The apps wrap onto further lines where the card is narrow, below the
  // summary rather than over it.
  auto* inset = new QHBoxLayout;
  // The symbol's width of 32 and the row's spacing of 12 make 44, so the apps start under the
  // texts.
  inset->setContentsMargins(44, 0, 0, 0);
  auto* second = new FlowLayout(8, 6);
  inset->addLayout(second, 1);
  second->addWidget(cardLabel(uiText("Busiest then:"), Tokens::Typography::subheadline(), true));
  for (const auto& total : report.apps) {
    const bool starts = startsWithComputer(total.app, startsAtLogin);
    auto* button = new QPushButton;
    auto* label = new QHBoxLayout(button);
    label->setContentsMargins(8, 2, 8, 2);
    label->setSpacing(4);
    label->addWidget(new AppIconView(total.app, Tokens::IconSize::small));
    auto* name = cardLabel(total.app.name, Tokens::Typography::subheadline(), false);
    // The labels lie on top of the button, so they let the mouse through and a click on the text
    // presses the button.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(name);
    auto* value =
        cardLabel(core::Formatters::percent(total.value, 0), cardDigitsFont(Tokens::Typography::subheadline()), true);
    value->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(value);
    if (starts) label->addWidget(new StartupCostSymbol("power", 12, 12, uiText("Starts with your computer")));
    // The button has no text or icon of its own to size itself by, so its least size comes from
    // the layout inside it.
    button->setMinimumSize(label->sizeHint());
    button->setToolTip(plainToolTip(appToolTip(total.app, starts)));
    button->setAccessibleName(QString::fromStdString(total.app.name));
    // The handler keeps its own copy, because the report is gone once the constructor returns.
    const auto app = total.app;
    connect(button, &QPushButton::clicked, this, [showHistory, app] {
      if (showHistory) showHistory(app);
    });
    second->addWidget(button);
    buttons_.push_back(button);
  }
  column->addLayout(inset);
}

void StartupCostCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
