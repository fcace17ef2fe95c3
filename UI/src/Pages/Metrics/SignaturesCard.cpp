/*
 * Groups the apps of the current snapshot by who signed them and shows one row per group on a
 * card. While the card is shown, it asks the model for a pass at once and then on each timer tick;
 * the pass looks up paths for the apps outside the system kind, asks the source for the signers
 * and posts them to the application's thread. There the model stores them and emits changed(),
 * which redraws the card. A new snapshot redraws it too, so the groups join the newest app list
 * with the last signers that arrived.
 */
#include "UI/Pages/Metrics/SignaturesCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QEvent>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "Core/Foundation/NameOrder.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Records/Snapshot.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Projects/CodeSignatures.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Signatures/SignaturesModel.h"

namespace ombrelith::ui {

// ---- The model ---------------------------------------------------------------------

std::map<std::string, core::Signer> SignaturesModel::lookUp(const core::Snapshot& snapshot,
                                                             projects::CodeSignatureSource& source) {
  // These point into the snapshot, so the snapshot has to outlive the call; refresh() holds it by
  // shared pointer in its work.
  std::vector<const core::AppIdentity*> candidates;
  for (const auto& app : snapshot.apps)
    if (app.app.kind != core::AppIdentity::Kind::system) candidates.push_back(&app.app);
  // The first process seen for an app stands for it.
  std::map<std::string, std::int32_t> firstProcess;
  for (const auto& process : snapshot.processes) firstProcess.emplace(process.app, process.pid);
  // A bundle's icon key ends in ".app" and serves as its path, so a bundle needs no process to be
  // found.
  const auto isBundle = [](const core::AppIdentity& app) { return app.iconKey.ends_with(".app"); };
  std::vector<std::int32_t> pids;
  for (const auto* app : candidates)
    if (!isBundle(*app))
      if (const auto found = firstProcess.find(app->id); found != firstProcess.end()) pids.push_back(found->second);
  const auto executables = pids.empty() ? std::map<std::int32_t, std::string>{} : source.executablePaths(pids);
  std::map<std::string, std::string> paths;
  for (const auto* app : candidates) {
    if (isBundle(*app)) {
      paths[app->id] = app->iconKey;
      continue;
    }
    const auto process = firstProcess.find(app->id);
    // An app with no process here, or whose process has no path, stays out of the result, and
    // groups() then leaves it out of the card.
    if (process == firstProcess.end()) continue;
    const auto path = executables.find(process->second);
    if (path != executables.end()) paths[app->id] = path->second;
  }
  std::vector<std::string> asked;
  for (const auto& [id, path] : paths) asked.push_back(path);
  const auto answers = asked.empty() ? std::map<std::string, core::Signer>{} : source.signers(asked);
  std::map<std::string, core::Signer> result;
  for (const auto& [id, path] : paths)
    if (const auto answer = answers.find(path); answer != answers.end()) result.emplace(id, answer->second);
  return result;
}

void SignaturesModel::refresh(std::shared_ptr<const core::Snapshot> snapshot, const Runner& runner) {
  if (!snapshot || !source()) return;
  // Numbers this pass so that a slow older one can't overwrite a newer one: if pass 4 answers
  // after pass 5 was started, 4 no longer equals passes_ and its signers are dropped.
  const auto pass = ++passes_;
  // The work may outlive the model. The guard travels through it and is looked at on the
  // application's thread, in the posted step.
  QPointer<SignaturesModel> guard(this);
  auto work = [guard, pass, snapshot = std::move(snapshot), source = source()] {
    auto signers = lookUp(*snapshot, *source);
    // The lookup runs wherever the runner puts it, but the model is changed on the thread of the
    // application object. The queued connection also means that, even with no runner, changed() is
    // emitted after refresh() has returned, from the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, pass, signers = std::move(signers)]() mutable {
          if (!guard || pass != guard->passes_) return;
          // Equal maps and a model already loaded announce nothing.
          if (signers == guard->signers_ && guard->loaded_) return;
          guard->signers_ = std::move(signers);
          // Set even when the signers are empty, so that a first pass that finds nothing still
          // ends the card's busy state.
          guard->loaded_ = true;
          emit guard->changed();
        },
        Qt::QueuedConnection);
  };
  if (runner)
    runner(std::move(work));
  else
    work();
}

// ---- Groups ------------------------------------------------------------------------

namespace SignatureGroups {

// Sorts the snapshot's apps into groups by signer; a group's apps keep the snapshot's order. With
// no snapshot there are no groups. The third field of each group is its flag, which makes the card
// tint the title and show the footnote.
std::vector<SignerGroup> groups(const core::Snapshot* snapshot, const std::map<std::string, core::Signer>& signers) {
  if (!snapshot) return {};
  SignerGroup unsignedGroup{uiText("Unsigned"), {}, true};
  SignerGroup adHoc{uiText("Signed on this computer"), {}, true};
  SignerGroup appStore{uiText("App store"), {}, false};
  SignerGroup system{core::systemName(), {}, false};
  // Programs with no signature to read (every one on Linux) outside the
  // system's own folders: nothing is claimed about who made them.
  SignerGroup elsewhere{uiText("From elsewhere"), {}, true};
  // Developers and development builds by signer, each identity of a signer
  // (name and team) its own group.
  std::vector<std::pair<core::Signer, SignerGroup>> named;
  for (const auto& aggregate : snapshot->apps) {
    const auto found = signers.find(aggregate.app.id);
    // Apps that lookUp() passed over, such as those of the system kind, have no entry and appear
    // in no group.
    if (found == signers.end()) continue;
    const auto& signer = found->second;
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          // Each alternative of the signer picks its group at compile time. A new alternative with
          // no branch here would still compile, and its apps would be missing from the card.
          if constexpr (std::is_same_v<T, core::Signer::Unsigned>) {
            unsignedGroup.apps.push_back(aggregate.app);
          } else if constexpr (std::is_same_v<T, core::Signer::AdHoc>) {
            adHoc.apps.push_back(aggregate.app);
          } else if constexpr (std::is_same_v<T, core::Signer::AppStore>) {
            appStore.apps.push_back(aggregate.app);
          } else if constexpr (std::is_same_v<T, core::Signer::Apple>) {
            system.apps.push_back(aggregate.app);
          } else if constexpr (std::is_same_v<T, core::Signer::Unknown>) {
            elsewhere.apps.push_back(aggregate.app);
          } else if constexpr (std::is_same_v<T, core::Signer::Developer> ||
                               std::is_same_v<T, core::Signer::Development>) {
            // A linear search by the whole signer, not by title, so two signers with the same name
            // can make two rows with equal titles.
            auto group = std::find_if(named.begin(), named.end(), [&](const auto& entry) { return entry.first == signer; });
            if (group == named.end()) {
              std::string title;
              if constexpr (std::is_same_v<T, core::Signer::Developer>)
                title = value.name;
              else
                title = uiText("%@, development build", value.name);
              named.push_back({signer, SignerGroup{std::move(title), {}, false}});
              // push_back may have moved the vector's storage, so the iterator is taken afresh
              // from the end.
              group = std::prev(named.end());
            }
            group->second.apps.push_back(aggregate.app);
          }
        },
        signer.value);
  }
  // Most apps first; equal counts by title in plain code-point order.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    // A signer with 3 apps comes before one with 2; between two signers with 2 each, "Zeta"
    // precedes "alpha", since capitals have lower code points.
    if (a.second.apps.size() != b.second.apps.size()) return a.second.apps.size() > b.second.apps.size();
    return a.second.title < b.second.title;
  });
  std::vector<SignerGroup> result;
  // The flagged groups come first, then the named signers, then the store and the system. Empty
  // groups are dropped, so each row has a name to show.
  if (!unsignedGroup.apps.empty()) result.push_back(std::move(unsignedGroup));
  if (!adHoc.apps.empty()) result.push_back(std::move(adHoc));
  if (!elsewhere.apps.empty()) result.push_back(std::move(elsewhere));
  for (auto& entry : named) result.push_back(std::move(entry.second));
  if (!appStore.apps.empty()) result.push_back(std::move(appStore));
  if (!system.apps.empty()) result.push_back(std::move(system));
  return result;
}

// Counts the looked-up signers, not the snapshot's apps. Five apps signed by two developers plus
// three anonymous ones read "5 apps from 2 identified developers; 3 with nobody's name on them".
// An empty map meets the first condition and gives the sentence about folders with two zeros.
std::string summary(const std::map<std::string, core::Signer>& signers) {
  std::int64_t developers = 0, anonymous = 0, system = 0, unknown = 0;
  std::set<std::string> names;
  for (const auto& [id, signer] : signers) {
    if (const auto* developer = std::get_if<core::Signer::Developer>(&signer.value)) {
      ++developers;
      names.insert(developer->name);
    }
    if (signer.isAnonymous()) ++anonymous;
    if (std::holds_alternative<core::Signer::Apple>(signer.value)) ++system;
    if (std::holds_alternative<core::Signer::Unknown>(signer.value)) ++unknown;
  }
  // Where no program carries a signature (Linux), only where each came from
  // is known: the system's own folders or elsewhere.
  if (developers == 0 && anonymous == 0 && system + unknown == static_cast<std::int64_t>(signers.size()))
    return uiText("%lld apps from %@'s own folders, %lld from elsewhere", system, core::systemName(), unknown);
  auto text = uiText("%lld apps from %lld identified developers", developers, static_cast<std::int64_t>(names.size()));
  if (anonymous > 0) text += uiText("; %lld with nobody's name on them", anonymous);
  return text;
}

std::string names(const SignerGroup& group) {
  std::vector<std::string> names;
  for (const auto& app : group.apps) names.push_back(app.name);
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return core::nameLessIgnoringCase(a, b); });
  return HistoryDates::andList(names, false);
}

}  // namespace SignatureGroups

// ---- The card ----------------------------------------------------------------------

namespace {

// A group's app names on at most two lines, the second cut with an ellipsis
// where the names go on; the whole list is the tooltip.
class SignerNames : public QWidget {
 public:
  explicit SignerNames(const std::string& names) : text_(QString::fromStdString(names)) {
    setAccessibleName(text_);  // drawn text, read as written
    setFont(Tokens::Typography::subheadline());
    setToolTip(plainToolTip(names));
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return fontMetrics().lineSpacing() * static_cast<int>(lines(width).size());
  }
  void changeEvent(QEvent* event) override {
    // The kept breaks were measured with the old font.
    if (event->type() == QEvent::FontChange) laidOut_.clear();
    QWidget::changeEvent(event);
  }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_), heightForWidth(width())}; }
  QSize minimumSizeHint() const override { return {24, fontMetrics().lineSpacing()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Tokens::Colors::secondaryLabel(desktopColorScheme()));
    int y = 0;
    for (const auto& line : lines(width())) {
      painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += fontMetrics().lineSpacing();
    }
  }

 private:
  // The first line holds the words that fit; the second the rest, elided.
  // Kept for the last few widths: every layout pass of the page asks again.
  const QStringList& lines(int width) const {
    // The returned reference points into laidOut_ and holds until the next call, which may erase
    // or move the entries.
    for (const auto& [at, kept] : laidOut_)
      if (at == width) return kept;
    // Keeps four widths and drops the one added first: with 300, 310, 320 and 330 kept, asking for
    // 340 drops 300. A hit doesn't change the order.
    if (laidOut_.size() >= 4) laidOut_.erase(laidOut_.begin());
    return laidOut_.emplace_back(width, breakLines(width)).second;
  }
  QStringList breakLines(int width) const {
    const auto metrics = fontMetrics();
    if (width <= 0 || metrics.horizontalAdvance(text_) <= width) return {text_};
    const auto words = text_.split(' ');
    QString first;
    int index = 0;
    for (; index < words.size(); ++index) {
      const QString next = first.isEmpty() ? words[index] : first + ' ' + words[index];
      // The first word is taken even when it is wider than the line, so the first line isn't left
      // blank. With "Alpha, Beta and Gamma" and room for "Alpha, Beta", the loop stops at index 2
      // and the rest is "and Gamma".
      if (metrics.horizontalAdvance(next) > width && !first.isEmpty()) break;
      first = next;
    }
    const QString rest = words.mid(index).join(' ');
    if (rest.isEmpty()) return {metrics.elidedText(first, Qt::ElideRight, width)};
    return {metrics.elidedText(first, Qt::ElideRight, width), metrics.elidedText(rest, Qt::ElideRight, width)};
  }

  QString text_;
  mutable std::vector<std::pair<int, QStringList>> laidOut_;
};

}  // namespace

SignaturesCard::SignaturesCard(SignaturesModel& model, LiveMetrics& metrics, Runner runner, QWidget* parent)
    : QWidget(parent), model_(model), metrics_(metrics), runner_(std::move(runner)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  // The card takes the width the page gives it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(cardLabel(uiText("Where what's running comes from"), Tokens::Typography::headline(), false));
  summary_ = cardLabel("", Tokens::Typography::subheadline(), true);
  // Wrapped under a narrow page, never widening it.
  summary_->setWordWrap(true);
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(summary_, 1);
  column->addLayout(header);
  auto* busy = new QProgressBar;
  busy->setRange(0, 0);
  busy->setFixedSize(16, 16);
  busy->setTextVisible(false);
  busy_ = busy;
  column->addWidget(busy_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(8);
  column->addLayout(rows_);
  footnote_ = cardLabel(uiText("Nobody's name is on these: built on this computer, installed by hand or by a package "
                               "manager other than the system's. That's normal for your own builds and tools; be wary "
                               "of one you don't recognize."),
                        Tokens::Typography::subheadline(), true);
  footnote_->setWordWrap(true);
  footnote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(footnote_);
  // Created stopped; showEvent() starts it, so a card that isn't shown asks for nothing.
  timer_ = new QTimer(this);
  timer_->setInterval(refreshSeconds * 1000);
  connect(timer_, &QTimer::timeout, this, &SignaturesCard::pass);
  connect(&model_, &SignaturesModel::changed, this, &SignaturesCard::redraw);
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, &SignaturesCard::redraw);
  redraw();
}

void SignaturesCard::pass() { model_.refresh(metrics_.snapshot(), runner_); }

// Asks at once, because the timer first fires only after a full interval.
void SignaturesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  pass();
  timer_->start();
}

void SignaturesCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
}

// isHidden() tells the widget's own flag, while isVisible() would also be false whenever a parent
// isn't shown.
QString SignaturesCard::summaryText() const { return summary_->isHidden() ? QString() : summary_->text(); }
bool SignaturesCard::showsFootnote() const { return !footnote_->isHidden(); }

void SignaturesCard::redraw() {
  const bool loaded = model_.loaded();
  busy_->setVisible(!loaded);
  summary_->setVisible(loaded);
  auto groups = loaded ? SignatureGroups::groups(metrics_.snapshot().get(), model_.signers())
                       : std::vector<SignerGroup>{};
  if (loaded) summary_->setText(QString::fromStdString(SignatureGroups::summary(model_.signers())));
  footnote_->setVisible(std::any_of(groups.begin(), groups.end(), [](const auto& group) { return group.flagged; }));
  // Snapshots keep arriving while the groups stay the same, so equal groups keep the rows already
  // built. With no rows there is nothing to keep, and the rebuild goes on.
  if (groups == groups_ && rows_->count() > 0) return;
  groups_ = std::move(groups);
  discardLayoutItems(*rows_);
  const auto scheme = desktopColorScheme();
  for (const auto& group : groups_) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* title = cardLabel(group.title, Tokens::Typography::subheadline(), false);
    title->setMinimumWidth(180);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (group.flagged) {
      QPalette palette = title->palette();
      palette.setColor(QPalette::WindowText,
                       Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
      title->setPalette(palette);
    }
    row->addWidget(title);
    row->addWidget(new SignerNames(SignatureGroups::names(group)), 1);
    rows_->addLayout(row);
  }
}

void SignaturesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

// Makes a widget that holds a card for the current model and swaps it when the models are
// replaced. It has no parent, so the caller takes ownership.
QWidget* makeSignaturesSlot(const SignaturesSlotServices& services) {
  auto* slot = new QWidget;
  auto* column = new QVBoxLayout(slot);
  column->setContentsMargins(0, 0, 0, 0);
  // Shared, so that each copy of follow sees the same last model.
  auto shown = std::make_shared<const SignaturesModel*>(nullptr);
  auto follow = [column, shown, services] {
    const auto& model = services.model;
    // With no model the present card stays. Comparing addresses is enough, as the card shown keeps
    // its model alive and the address can't be reused meanwhile.
    if (!model || *shown == model.get()) return;
    discardLayoutItems(*column);
    *shown = model.get();
    auto* card = new SignaturesCard(*model, services.metrics, services.runner);
    // Each card keeps its model alive until the card itself is gone (a
    // replaced card is deleted later).
    QObject::connect(card, &QObject::destroyed, [keep = model] {});
    column->addWidget(card);
  };
  services.whenModelsReplaced(*slot, follow);
  follow();
  return slot;
}

}  // namespace ombrelith::ui
