/*
 * Shows what is connected to the desk as a page of cards: a header, the displays, the ports, the
 * plugged-in devices and the sensor history. Showing the page starts a read of the month's
 * samples, whose callback starts the desk read; a timer repeats the desk read until the page
 * hides. Both reads go through the runner and leave their results in the model, not in widgets.
 * The model's changed signal then runs rebuild(), which throws the cards away and makes new ones.
 * The functions in DevicesTexts turn readings into strings and touch no widget.
 */
#include "UI/Pages/Devices/DevicesPage.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Log.h"
#include "Core/Records/DeskSource.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Devices/SensorHistoryCard.h"
#include "UI/Shared/Devices/DevicesModel.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

std::string deskPixels(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " \u00d7 " + std::to_string(height);
}

// A card plate around a leading-aligned column 12 points apart.
class DeskCard : public QWidget {
 public:
  // An empty title adds no label at all, so the page's header card can begin with a row of its
  // own.
  explicit DeskCard(const std::string& title) {
    column = new QVBoxLayout(this);
    const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(12);
    if (!title.empty()) column->addWidget(cardLabel(title, Tokens::Typography::headline(), false));
  }
  // Public because callers append their rows straight to it; the layout belongs to the card.
  QVBoxLayout* column;

 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

// The tint is fixed when the symbol is made, so a new colour needs a new symbol, which rebuild()
// provides.
class DeskSymbol : public QWidget {
 public:
  DeskSymbol(std::string symbol, QColor tint, int width, int height)
      : symbol_(std::move(symbol)), tint_(std::move(tint)) {
    // the text beside it says what it shows.
    markDecorative(this);
    setFixedSize(width, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol keeps a square shape in the middle of the widget: at 32 by 24 the side is 24 and
    // the left offset (32 - 24) / 2 = 4.
    const double side = std::min(width(), height());
    Symbols::paint(painter, symbol_, QRectF((width() - side) / 2, (height() - side) / 2, side, side), tint_);
  }

 private:
  std::string symbol_;
  QColor tint_;
};

// The "Main" badge: small text on a quaternary capsule.
class DeskMainBadge : public QLabel {
 public:
  DeskMainBadge() : QLabel(QString::fromStdString(uiText("Main"))) {
    setFont(Tokens::Typography::caption2());
    setContentsMargins(6, 1, 6, 1);
  }

 protected:
  // The plate's painter lives in a block of its own because QLabel::paintEvent opens another one
  // on the same widget, and a widget can have one active painter at a time. The plate goes first
  // so that the text lands on top of it. A corner radius of half the height makes the ends round.
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Tokens::Colors::quaternaryFill(desktopColorScheme()));
      const QRectF plate(rect());
      painter.drawRoundedRect(plate, plate.height() / 2, plate.height() / 2);
    }
    QLabel::paintEvent(event);
  }
};

// Returns a row without a parent; the layout it is added to takes it over. The texts get the
// stretch and wrap, while the refresh rate and the connection on the right keep their natural
// width.
QWidget* deskDisplayRow(const core::DeskDetails::Display& display) {
  const auto scheme = desktopColorScheme();
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(16);
  line->addWidget(new DeskSymbol(display.isBuiltIn ? "laptopcomputer" : "display",
                                 Tokens::Colors::system(SystemColor::indigo, scheme), 32, 24),
                  0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(8);
  // Every line wraps in a narrow window rather than widening the page.
  const auto wrapped = [](QLabel* label) {
    label->setWordWrap(true);
    return label;
  };
  nameLine->addWidget(wrapped(cardLabel(display.name, Tokens::Typography::headline(), false)), 1);
  if (display.isMain) nameLine->addWidget(new DeskMainBadge);
  texts->addLayout(nameLine);
  texts->addWidget(wrapped(cardLabel(DevicesTexts::sizeLine(display), Tokens::Typography::subheadline(), true)));
  texts->addWidget(wrapped(cardLabel(DevicesTexts::resolutionLine(display), Tokens::Typography::subheadline(), true)));
  line->addLayout(texts, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  right->addWidget(cardLabel(DevicesTexts::refreshLine(display), cardDigitsFont(Tokens::Typography::body()), false), 0,
                   Qt::AlignRight);
  right->addWidget(cardLabel(DevicesTexts::connectionLine(display), Tokens::Typography::subheadline(), true), 0,
                   Qt::AlignRight);
  // Takes up the spare height, so the two right-hand lines stay at the top when the wrapped texts
  // grow taller.
  right->addStretch();
  line->addLayout(right);
  row->setAccessibleName(QString::fromStdString(display.name));
  return row;
}

// The screens the window system reports, for a desktop whose kernel lists no
// display connector (a virtual X server, a remote or nested session).
std::vector<core::DeskDetails::Display> windowSystemDisplays() {
  std::vector<core::DeskDetails::Display> out;
  std::uint32_t id = 0;
  for (const auto* screen : QGuiApplication::screens()) {
    core::DeskDetails::Display display;
    // Counting from 1 gives each screen its own id, which rebuild() needs to tell the last row
    // from the others. The fields not set in this loop, such as isBuiltIn and connection, keep
    // their defaults.
    display.id = ++id;
    display.name = screen->model().trimmed().isEmpty() ? uiText("Display") : screen->model().trimmed().toStdString();
    display.isMain = screen == QGuiApplication::primaryScreen();
    const auto size = screen->geometry().size();
    display.looksLikeWidth = size.width();
    display.looksLikeHeight = size.height();
    // Qt gives the geometry in device-independent pixels, so the ratio turns it into real ones:
    // 1280 wide at a ratio of 1.5 is 1920. The unscaled size stays as the "looks like" size.
    display.nativeWidth = std::llround(size.width() * screen->devicePixelRatio());
    display.nativeHeight = std::llround(size.height() * screen->devicePixelRatio());
    display.refreshRate = screen->refreshRate();
    // Qt gives the physical size in millimetres. 597 by 336 has a diagonal of about 685, which
    // over 25.4 is 26.97 inches. Without a positive width and height the diagonal stays unset and
    // sizeLine() leaves it out.
    if (const auto physical = screen->physicalSize(); physical.width() > 0 && physical.height() > 0)
      display.inches = std::hypot(physical.width(), physical.height()) / 25.4;
    out.push_back(std::move(display));
  }
  return out;
}

}  // namespace

namespace DevicesTexts {

// The two optionals mean different things. An empty outer one says that the store keeps no desk
// samples, or that there is no store, and refreshNow() then leaves the model's month alone.
// Otherwise the inner one is what DeskUsage::from made of the samples, and it replaces the month
// even when it is empty.
std::optional<std::optional<core::DeskUsage>> loadMonth(core::HistoryStore* history, core::Date now) {
  auto* desk = dynamic_cast<core::DeskHistoryStore*>(history);
  if (!desk) return std::nullopt;
  const auto samples = desk->deskSamples(now - std::chrono::duration<double>(monthSeconds), now);
  // A read that gave nothing is passed on as an empty list, so it does not look like a store
  // without desk samples.
  return core::DeskUsage::from(samples ? *samples : std::vector<core::DeskSample>{}, core::DeskUsage::fewestSamples);
}

// Counts the displays that are not built in, and adds the devices only when there are some: two
// external displays and three devices give "2 external displays · 3 devices plugged in".
std::string summary(const core::DeskDetails& details) {
  const auto external = std::count_if(details.displays.begin(), details.displays.end(),
                                      [](const auto& display) { return !display.isBuiltIn; });
  std::string text =
      external == 0 ? uiText("No external display")
                    : uiPlural("%lld external display", "%lld external displays", static_cast<std::int64_t>(external));
  const auto devices = static_cast<std::int64_t>(details.devices.size());
  if (devices == 0) return text;
  return text + " \u00b7 " + uiPlural("%lld device plugged in", "%lld devices plugged in", devices);
}

// The shares are fractions, so 0.42 is passed on as 42 percent, without decimals.
std::string monthLine(const core::DeskUsage& month) {
  return uiText("This month: displays connected %@ of the time, lid closed %@",
                core::Formatters::percent(month.dockedShare * 100, 0),
                core::Formatters::percent(month.closedShare * 100, 0));
}

// Joins up to three parts: the native pixels, a name for that size and the diagonal. A diagonal of
// 26.97 is shown as 27-inch, while one below 10 inches gets no figure. The upper bound also keeps
// the rounding within the range of the integer.
std::string sizeLine(const core::DeskDetails::Display& display) {
  std::string line = deskPixels(display.nativeWidth, display.nativeHeight);
  const auto name = core::DeskUsage::name(display.nativeWidth, display.nativeHeight);
  // A name that itself holds the multiplication sign is taken for a pixel size, which the line
  // already begins with, so it is not added.
  if (name.find("\u00d7") == std::string::npos) line += " \u00b7 " + name;
  // A diagonal that is no number, or an absurd one, gives no inch figure.
  if (display.inches && std::isfinite(*display.inches) && *display.inches >= 10 && *display.inches < 1e6)
    line += " \u00b7 " + uiText("%lld-inch", static_cast<std::int64_t>(std::lround(*display.inches)));
  return line;
}

std::string resolutionLine(const core::DeskDetails::Display& display) {
  const auto looks = deskPixels(display.looksLikeWidth, display.looksLikeHeight);
  if (!display.isScaled()) return uiText("Looks like %@", looks);
  return uiText("Looks like %@, scaled: sharp, at a little extra work for the graphics", looks);
}

std::string refreshLine(const core::DeskDetails::Display& display) {
  // Written as a negated comparison so that a NaN rate fails it as well as zero and negative ones;
  // the second test catches infinity.
  if (!(display.refreshRate > 0) || !std::isfinite(display.refreshRate)) return std::string(core::Formatters::dash);
  return core::Formatters::number(display.refreshRate, 0) + " Hz";
}

std::string connectionLine(const core::DeskDetails::Display& display) {
  if (display.isBuiltIn) return uiText("Built in");
  return display.connection ? *display.connection : uiText("External");
}

// A port that is connected but lists nothing it carries reads the same as an empty one. The names
// keep the order of port.carries.
std::string portLine(const core::DeskDetails::Port& port) {
  if (!port.isConnected || port.carries.empty()) return uiText("Nothing plugged in");
  std::vector<std::string> names;
  for (const auto content : port.carries) {
    // There is no default case, so a content without a case of its own would add no name; a new
    // enumerator needs a case here.
    switch (content) {
      case core::DeskPortContent::display:
        names.push_back(uiText("Display"));
        break;
      case core::DeskPortContent::thunderbolt:
        names.emplace_back("Thunderbolt");
        break;
      case core::DeskPortContent::usb:
        names.emplace_back("USB");
        break;
      case core::DeskPortContent::power:
        names.push_back(uiText("Power"));
        break;
    }
  }
  return core::Formatters::andList(names);
}

}  // namespace DevicesTexts

// Finds a settings program in the folders of a colon-separated search path. Relative entries are
// dropped, since they would depend on the working directory: "/usr/bin:bin" leaves just /usr/bin.
std::optional<DisplaySettingsProgram> displaySettingsProgram(const std::string& searchPath) {
  QStringList folders;
  for (const auto& folder : QString::fromStdString(searchPath).split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(folder)) folders << folder;
  // An empty list would make the lookup fall back to the process's own PATH.
  if (folders.isEmpty()) return std::nullopt;
  // The order is the precedence. Each name is looked for in all the folders before the next is
  // tried, so with the first two installed the first wins, wherever in the path it lies.
  static const std::pair<const char*, std::vector<std::string>> known[] = {
      {"gnome-control-center", {"display"}},
      {"systemsettings", {"kcm_kscreen"}},
      {"xfce4-display-settings", {}},
  };
  for (const auto& [name, arguments] : known)
    if (const auto path = QStandardPaths::findExecutable(QString::fromLatin1(name), folders); !path.isEmpty())
      return DisplaySettingsProgram{path.toStdString(), arguments};
  return std::nullopt;
}

DevicesPage::DevicesPage(DevicesPageServices services, QWidget* parent)
    : QWidget(parent), current_(services.model), services_(services.page) {
  auto* column = scrollingPageColumn(*this);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  auto* header = new DeskCard("");
  auto* headerRow = new QHBoxLayout;
  headerRow->setSpacing(12);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = cardLabel("", Tokens::Typography::headline(), false);
  month_ = cardLabel("", Tokens::Typography::subheadline(), true);
  title_->setWordWrap(true);
  month_->setWordWrap(true);
  titles->addWidget(title_);
  titles->addWidget(month_);
  headerRow->addLayout(titles, 1);
  // The desktop's own display settings, offered only where a program for
  // them is installed: a button that does nothing is not shown.
  if (auto program = displaySettingsProgram(qEnvironmentVariable("PATH").toStdString())) {
    auto* settings = new QPushButton(QString::fromStdString(uiText("Displays Settings…")));
    settings->setObjectName(QStringLiteral("displaysSettings"));
    // The button keeps the path found when the page was built and does not search again on a
    // click.
    connect(settings, &QPushButton::clicked, this, [program = std::move(*program)] {
      QStringList arguments;
      for (const auto& argument : program.arguments) arguments << QString::fromStdString(argument);
      if (!QProcess::startDetached(QString::fromStdString(program.path), arguments))
        core::logger("ui", "devices")->warn("The display settings did not start: {}", program.path);
    });
    headerRow->addWidget(settings, 0, Qt::AlignTop);
  }
  header->column->addLayout(headerRow);
  column->addWidget(header);

  // A layout of its own, so that rebuild() can empty it without touching the header above or the
  // sensor card below.
  cards_ = new QVBoxLayout;
  cards_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  column->addLayout(cards_);
  // The camera and microphone history ends the page.
  sensors_ = new SensorHistoryCard(services_);
  // Being outside cards_, this card outlives each rebuild and keeps the sessions it has loaded.
  column->addWidget(sensors_);
  column->addStretch();

  // The timer is set up here but started by showEvent(), so a page that was never shown reads
  // nothing.
  timer_ = new QTimer(this);
  timer_->setInterval(std::chrono::seconds(DevicesTexts::refreshSeconds));
  connect(timer_, &QTimer::timeout, this, &DevicesPage::readDesk);
  // Gives the page its first content and connects the model. Unless the model already holds
  // details, that content is the busy bar.
  rebuild();
}

QString DevicesPage::title() const { return title_->text(); }

// Reads the month first and the desk in its callback, so the desk is read even when there is no
// month to set. The work holds its own shared pointer to the history, which keeps the store alive
// until the read ends.
void DevicesPage::refreshNow() {
  auto model = current_;
  auto history = services_.history();
  loadOffInterfaceThread(
      services_.runner(), this,
      [history] { return DevicesTexts::loadMonth(history.get(), core::ReferenceClock::now()); },
      [this, model](std::optional<std::optional<core::DeskUsage>> month) {
        // Tests the outer optional only: the inner value is set as it is, so an empty month clears
        // the earlier one.
        if (month && model) model->setMonth(*month);
        readDesk();
      });
}

void DevicesPage::readDesk() {
  // The hub's model is read afresh on every pass: a replaced one is the one
  // refreshed from then on.
  auto model = current_;
  // The old model is disconnected before the new one takes its place, or its later changes would
  // go on rebuilding this page. The rebuild then shows what the new model already holds, before
  // any read comes back.
  if (model != model_) {
    if (model_) disconnect(model_.get(), nullptr, this, nullptr);
    model_ = model;
    if (model_) connect(model_.get(), &DevicesModel::changed, this, &DevicesPage::rebuild);
    rebuild();
  }
  // With no model or no source there is nothing to read; the page stays as it is and the timer
  // tries again.
  if (!model || !model->source()) return;
  // The work holds the source itself and does not go through the model. The result goes to the
  // model the read began with, even if another has replaced it since; the page is then no longer
  // connected to the old one.
  auto source = model->source();
  loadOffInterfaceThread(
      services_.runner(), this, [source] { return source->details(); },
      [model](core::DeskDetails details) { model->setDetails(std::move(details)); });
}

// Reads at once because the timer's first tick comes a whole interval later.
void DevicesPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshNow();
  timer_->start();
}

// Stops further reads; one already under way is not cancelled here.
void DevicesPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
}

namespace {

QBoxLayout::Direction deskDirection(bool sideBySide) {
  return sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
}

}  // namespace

// The row changes direction in place, without new cards. There is no row while the busy bar is up,
// and an unchanged direction is not set again.
void DevicesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (deskRow_ && deskRow_->direction() != deskDirection(sideBySide()))
    deskRow_->setDirection(deskDirection(sideBySide()));
}

// Runs from the constructor, on a change of the model and when readDesk() swaps models. It makes
// the content anew from the model's current state and keeps none of the old widgets in cards_.
void DevicesPage::rebuild() {
  // On the first call the page takes on the current model and connects to it. readDesk() then
  // finds the two equal and does not connect a second time, which would run each rebuild twice.
  if (!model_) {
    model_ = current_;
    if (model_) connect(model_.get(), &DevicesModel::changed, this, &DevicesPage::rebuild);
  }
  const auto scheme = desktopColorScheme();
  // Pointers into the model's own values, good until these are replaced. They must not be kept
  // beyond this call.
  const auto* details = model_ && model_->details() ? &*model_->details() : nullptr;
  const auto* month = model_ && model_->month() ? &*model_->month() : nullptr;
  // The free title() needs its full qualification here, because the page's own title() hides it.
  title_->setText(
      QString::fromStdString(details ? DevicesTexts::summary(*details) : ::ombrelith::ui::title(SidebarItem::devices)));
  month_->setText(month ? QString::fromStdString(DevicesTexts::monthLine(*month)) : QString());
  month_->setVisible(month != nullptr);

  discardLayoutItems(*cards_);
  // The discarded items include the old row, so the pointer is cleared with them; resizeEvent()
  // would otherwise use a layout that is gone. It stays null if the function returns at the busy
  // bar.
  deskRow_ = nullptr;
  if (!details) {
    // A range from 0 to 0 makes Qt show a moving bar without a percentage, as nothing is known
    // about the progress.
    auto* busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setMaximumWidth(120);
    busy->setTextVisible(false);
    cards_->addWidget(busy, 0, Qt::AlignHCenter);
    return;
  }

  auto* displays = new DeskCard(uiText("Displays"));
  // The window system is asked only when the reading lists no display at all; the two lists are
  // never mixed.
  const auto shown = details->displays.empty() ? windowSystemDisplays() : details->displays;
  for (std::size_t index = 0; index < shown.size(); ++index) {
    const auto& display = shown[index];
    displays->column->addWidget(deskDisplayRow(display));
    // The last row is recognised by its id and gets no divider below it.
    if (display.id != shown.back().id) {
      displays->column->addWidget(cardDivider(Qt::Horizontal, scheme));
    }
  }
  if (shown.empty())
    displays->column->addWidget(cardLabel(uiText("No displays found."), Tokens::Typography::subheadline(), true));
  if (details->lidClosed == true) {
    auto* notice = new QHBoxLayout;
    notice->addWidget(new DeskSymbol("laptopcomputer", Tokens::Colors::secondaryLabel(scheme), 16, 16));
    notice->addWidget(cardLabel(uiText("The lid is closed: the computer is running on its external displays."),
                                Tokens::Typography::subheadline(), true),
                      1);
    displays->column->addLayout(notice);
  }
  cards_->addWidget(displays);

  auto* row = deskRow_ = new QBoxLayout(deskDirection(sideBySide()));
  row->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  auto* ports = new DeskCard(uiText("Ports"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  // The grid row being filled. Both cells of a port use the same number, and it goes up with the
  // second one.
  int line = 0;
  for (const auto& port : details->ports) {
    grid->addWidget(cardLabel(port.name, cardDigitsFont(Tokens::Typography::subheadline()), false), line, 0);
    auto* carries = cardLabel(DevicesTexts::portLine(port), Tokens::Typography::subheadline(), false);
    carries->setWordWrap(true);
    // An unconnected port is dimmed to 60 percent of the secondary colour's own opacity, so an
    // alpha of 0.5 would become 0.3.
    if (!port.isConnected) {
      auto faint = carries->palette();
      auto color = Tokens::Colors::secondaryLabel(scheme);
      color.setAlphaF(color.alphaF() * 0.6f);
      faint.setColor(QPalette::WindowText, color);
      carries->setPalette(faint);
    }
    grid->addWidget(carries, line++, 1);
  }
  grid->setColumnStretch(1, 1);
  ports->column->addLayout(grid);
  if (details->ports.empty())
    ports->column->addWidget(
        cardLabel(uiText("No USB-C or HDMI ports found."), Tokens::Typography::subheadline(), true));
  // Keeps the ports at the top of the card when the card beside it is taller.
  ports->column->addStretch();
  row->addWidget(ports, 1);

  auto* plugged = new DeskCard(uiText("Plugged in"));
  if (details->devices.empty())
    plugged->column->addWidget(
        cardLabel(uiText("No USB or Thunderbolt devices."), Tokens::Typography::subheadline(), true));
  for (const auto& device : details->devices) {
    auto* deviceRow = new QHBoxLayout;
    deviceRow->setSpacing(12);
    deviceRow->addWidget(new DeskSymbol(device.isThunderbolt ? "bolt.horizontal" : "cable.connector.horizontal",
                                        Tokens::Colors::secondaryLabel(scheme), 20, 16),
                         0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = cardLabel(device.name, Tokens::Typography::body(), false);
    name->setWordWrap(true);
    names->addWidget(name);
    // Maker and speed are optional; without them the row has no empty line or gap in their place.
    if (device.maker) {
      auto* maker = cardLabel(*device.maker, Tokens::Typography::subheadline(), true);
      maker->setWordWrap(true);
      names->addWidget(maker);
    }
    deviceRow->addLayout(names, 1);
    if (device.speed)
      deviceRow->addWidget(cardLabel(*device.speed, cardDigitsFont(Tokens::Typography::subheadline()), true), 0,
                           Qt::AlignTop);
    plugged->column->addLayout(deviceRow);
  }
  plugged->column->addStretch();
  // The same stretch as the ports card, so side by side the two share the width evenly.
  row->addWidget(plugged, 1);
  // Until this call the row has no owner; cards_ takes it here, and the next rebuild discards it
  // with the rest.
  cards_->addLayout(row);
}

}  // namespace ombrelith::ui
