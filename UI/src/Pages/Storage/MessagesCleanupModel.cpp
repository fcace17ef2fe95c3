#include "UI/Pages/Storage/MessagesCleanupModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <array>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Pages/Storage/FileCleanupModel.h"

namespace ombrelith::ui {

namespace {

using MessagesKind = storage::MessageAttachment::Kind;
constexpr std::array<MessagesKind, 5> messagesKindOrder{MessagesKind::photo, MessagesKind::video, MessagesKind::audio, MessagesKind::document, MessagesKind::other};

template <class Apply>
void messagesBack(QPointer<MessagesCleanupModel> model, Apply apply) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, apply = std::move(apply)]() mutable {
        if (model) apply(*model);
      },
      Qt::QueuedConnection);
}

}  // namespace

const std::vector<std::optional<std::int64_t>>& MessagesCleanupModel::ageChoices() {
  static const std::vector<std::optional<std::int64_t>> choices{std::nullopt, 30, 182, 365, 730};
  return choices;
}

const std::vector<std::optional<storage::MessageAttachment::Kind>>& MessagesCleanupModel::kindChoices() {
  static const std::vector<std::optional<MessagesKind>> choices{std::nullopt, MessagesKind::photo, MessagesKind::video,
                                                        MessagesKind::audio,  MessagesKind::document, MessagesKind::other};
  return choices;
}

const std::vector<std::uint64_t>& MessagesCleanupModel::sizeChoices() {
  static const std::vector<std::uint64_t> choices{0, 1'000'000, 10'000'000, 100'000'000};
  return choices;
}

std::string MessagesCleanupModel::ageTitle(std::optional<std::int64_t> days) {
  if (!days) return uiText("Any age");
  if (*days == 30) return uiText("Older than 30 days");
  if (*days == 182) return uiText("Older than 6 months");
  if (*days == 365) return uiText("Older than a year");
  return uiText("Older than 2 years");
}

std::string MessagesCleanupModel::kindTitle(std::optional<MessagesKind> kind) {
  if (!kind) return uiText("All kinds");
  switch (*kind) {
    case MessagesKind::photo:
      return uiText("Photos");
    case MessagesKind::video:
      return uiText("Videos");
    case MessagesKind::audio:
      return uiText("Audio");
    case MessagesKind::document:
      return uiText("Documents");
    case MessagesKind::other:
      return uiText("Other");
  }
  return {};
}

std::string MessagesCleanupModel::sizeTitle(std::uint64_t minimumBytes) {
  if (minimumBytes == 0) return uiText("Any size");
  return uiText("%@ or more", core::Formatters::bytes(minimumBytes));
}

std::string MessagesCleanupModel::singularKindTitle(MessagesKind kind) {
  switch (kind) {
    case MessagesKind::photo:
      return uiText("Photo");
    case MessagesKind::video:
      return uiText("Video");
    case MessagesKind::audio:
      return uiText("Audio");
    case MessagesKind::document:
      return uiText("Document");
    case MessagesKind::other:
      return uiText("Other");
  }
  return {};
}

struct MessagesCleanupModel::Run {
  std::vector<storage::MessageAttachment> list;
  Trasher trasher;
  std::function<void(std::string)> toast;
  std::size_t index = 0;
  std::int64_t moved = 0;
  std::uint64_t freed = 0;
};

MessagesCleanupModel::MessagesCleanupModel(std::string home, QObject* parent)
    : QObject(parent),
      home_(home.empty() ? QDir::homePath().toStdString() : std::move(home)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      finder_([](const std::filesystem::path& folder) { return storage::MessagesAttachments::find(folder); }),
      now_([] { return core::ReferenceClock::now(); }),
      onMoved_([] {}),
      scope_(storage::CleanupScope::messagesAttachments(home_)) {}

void MessagesCleanupModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void MessagesCleanupModel::setConfirming(bool confirming) {
  if (confirming == confirming_) return;
  confirming_ = confirming;
  emit changed();
}

void MessagesCleanupModel::setState(State state) {
  if (state == state_) return;
  state_ = state;
  emit changed();
}

void MessagesCleanupModel::setMoving(std::optional<Progress> moving) {
  moving_ = moving;
  emit changed();
}

void MessagesCleanupModel::setFilter(storage::MessageAttachmentFilter filter) {
  filter_ = filter;
  refilter();
}

void MessagesCleanupModel::refilter() {
  auto matching = filter_.apply(all_, now_());
  std::uint64_t bytes = 0;
  for (const auto& attachment : matching) bytes += attachment.size;
  if (matching == matching_ && bytes == matchingBytes_) return;
  matching_ = std::move(matching);
  matchingBytes_ = bytes;
  emit changed();
}

std::uint64_t MessagesCleanupModel::totalBytes() const {
  std::uint64_t total = 0;
  for (const auto& attachment : all_) total += attachment.size;
  return total;
}

std::string MessagesCleanupModel::confirmationTitle() const {
  return uiText("Move %@ of attachments to the Trash?", core::Formatters::bytes(matchingBytes_));
}

std::string MessagesCleanupModel::summaryLine() const {
  return summary_.empty() ? makeSummary() : summary_;
}

std::string MessagesCleanupModel::makeSummary() const {
  std::string line = uiText("Attachments on this computer: %lld · %@", static_cast<std::int64_t>(all_.size()),
                            core::Formatters::bytes(totalBytes()));
  const auto totals = storage::MessagesAttachments::totalsByKind(all_);
  std::vector<std::pair<MessagesKind, std::uint64_t>> kinds;
  for (const auto kind : messagesKindOrder)
    if (const auto found = totals.find(kind); found != totals.end() && found->second.count > 0)
      kinds.emplace_back(kind, found->second.bytes);
  std::ranges::stable_sort(kinds, [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [kind, bytes] : kinds) line += " · " + kindTitle(kind) + " " + core::Formatters::bytes(bytes);
  return line;
}

void MessagesCleanupModel::open() {
  setPresented(true);
  load();
}

void MessagesCleanupModel::load(std::function<void()> then) {
  setState(State::loading);
  QPointer<MessagesCleanupModel> self(this);
  runner_([self, finder = finder_, folder = storage::MessagesAttachments::folder(home_), then = std::move(then)] {
    auto found = finder(folder);
    messagesBack(self, [found = std::move(found), then](MessagesCleanupModel& model) mutable {
      if (found) {
        model.all_ = std::move(*found);
        model.setState(State::loaded);
      } else {
        model.all_.clear();
        model.setState(found.error() == storage::MessagesAttachmentsError::notFound ? State::notFound
                                                                                     : State::noAccess);
      }
      model.summary_ = model.makeSummary();
      // The lists changed whatever the filter makes of them.
      emit model.changed();
      model.refilter();
      if (then) then();
    });
  });
}

void MessagesCleanupModel::moveMatching(Trasher trasher, std::function<void(std::string)> toast) {
  if (moving_ || matching_.empty() || !trasher) return;
  auto run = std::make_shared<Run>(Run{matching_, std::move(trasher), std::move(toast)});
  setMoving(Progress{0, static_cast<std::int64_t>(run->list.size())});
  step(run);
}

void MessagesCleanupModel::step(const std::shared_ptr<Run>& run) {
  if (run->index >= run->list.size()) {
    setMoving(std::nullopt);
    QPointer<MessagesCleanupModel> self(this);
    load([self, run] {
      if (!self) return;
      self->onMoved_();
      const auto failures = static_cast<std::int64_t>(run->list.size()) - run->moved;
      if (run->toast) run->toast(resultText(run->freed, failures));
    });
    return;
  }
  QPointer<MessagesCleanupModel> self(this);
  runner_([self, run, scope = scope_, path = run->list[run->index].path, now = now_()] {
    const bool moved = trashIfInScope(path, scope, *run->trasher, now);
    messagesBack(self, [run, moved](MessagesCleanupModel& model) {
      if (moved) {
        ++run->moved;
        run->freed += run->list[run->index].size;
      }
      ++run->index;
      model.setMoving(Progress{static_cast<std::int64_t>(run->index), static_cast<std::int64_t>(run->list.size())});
      model.step(run);
    });
  });
}

std::string MessagesCleanupModel::resultText(std::uint64_t freed, std::int64_t failures) {
  if (failures == 0)
    return uiText("Moved %@ of attachments to the Trash. Empty the Trash to free the space.",
                  core::Formatters::bytes(freed));
  return uiText("Moved %@ of attachments to the Trash. Couldn't move: %lld.", core::Formatters::bytes(freed),
                failures);
}

}  // namespace ombrelith::ui
