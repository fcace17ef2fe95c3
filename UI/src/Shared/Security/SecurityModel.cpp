/*
 * Reads security settings, permissions, system extensions and browser extensions in the background
 * and keeps the latest value of each, signalling only when a value differs from the one held.
 * load() starts the four reads through runner_; their answers are queued back to the application's
 * thread, gathered in a shared Load and stored by flush() in a fixed order. currentSettings()
 * answers from the stored settings while they are recent and reads them again otherwise.
 * groupPermissions() stands apart and only sorts the rows it is given.
 */
#include "UI/Shared/Security/SecurityModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <algorithm>

#include "Core/Foundation/Clock.h"
#include "Core/Privacy/SecuritySource.h"

namespace ombrelith::ui {

// One load's readings as they arrive, and how many are stored so far.
struct SecurityModel::Load {
  std::optional<core::SecuritySettings> settings;
  std::optional<core::PermissionsReading> permissions;
  std::optional<std::vector<core::SystemExtensionItem>> systemExtensions;
  std::optional<core::BrowserExtensionsReading> browsers;
  // Also tells which reading is next: 0 settings, 1 permissions, 2 system extensions, 3 browsers,
  // and 4 when all are stored.
  int stored = 0;
  std::function<void()> done;
};

namespace {

// Returns true only if the held value changed, which the callers use to decide whether to emit. An
// equal value is dropped.
template <class Value>
bool replace(std::optional<Value>& held, Value value) {
  if (held && *held == value) return false;
  held = std::move(value);
  return true;
}

// The name as it sorts: lower-cased, canonically composed, compared by
// Unicode scalars.
std::vector<char32_t> sortKey(const std::string& name) {
  const auto scalars = QString::fromStdString(name).toLower().normalized(QString::NormalizationForm_C).toUcs4();
  return {scalars.begin(), scalars.end()};
}

}  // namespace

// By default the work runs on Qt's global thread pool, so the four reads of one load can use the
// same source at the same time. The source has to allow that.
SecurityModel::SecurityModel(std::shared_ptr<core::SecuritySource> source, QObject* parent)
    : SourcedPageModel(std::move(source), parent),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      clock_([] { return core::WallClock::system().now(); }) {}

// The time is updated even when the settings are equal, so an unchanged reading still renews the
// period in which currentSettings may reuse it.
void SecurityModel::storeSettings(core::SecuritySettings settings, core::Date readAt) {
  settingsReadAt_ = readAt;
  if (replace(settings_, std::move(settings))) emit settingsChanged();
}

// Called after each answer, on the interface thread, so the Load needs no lock. If the browsers
// arrive first, nothing is stored. Once settings, permissions and system extensions have followed,
// the last of these calls stores the extensions and the waiting browsers in one go.
void SecurityModel::flush(const std::shared_ptr<Load>& load) {
  // Stores, in their fixed order, every reading whose predecessors are stored.
  for (;;) {
    if (load->stored == 0 && load->settings) {
      storeSettings(std::move(*load->settings), clock_());
    } else if (load->stored == 1 && load->permissions) {
      if (replace(permissions_, std::move(*load->permissions))) emit permissionsChanged();
    } else if (load->stored == 2 && load->systemExtensions) {
      if (replace(systemExtensions_, std::move(*load->systemExtensions))) emit systemExtensionsChanged();
    } else if (load->stored == 3 && load->browsers) {
      if (replace(browsers_, std::move(*load->browsers))) emit browsersChanged();
    } else {
      break;
    }
    // The count passes 4 once per load and no branch matches afterwards, so done runs a single
    // time, after the last signal.
    if (++load->stored == 4 && load->done) load->done();
  }
}

// Each call has its own Load, so answers of overlapping loads don't mix. Without a source, done is
// called at once. If the model is destroyed first, late answers are dropped and done is not
// called.
void SecurityModel::load(std::function<void()> done) {
  auto source = this->source();
  if (!source) {
    if (done) done();
    return;
  }
  auto load = std::make_shared<Load>();
  load->done = std::move(done);
  QPointer<SecurityModel> self(this);
  // Each read answers on the interface thread, into this load's slots.
  const auto start = [&](auto read, auto slot) {
    // The captured shared pointer keeps the source alive until the read ends, even if the model
    // has been given another one.
    runner_([self, source, load, read, slot] {
      auto value = read(*source);
      // Posted to the application object rather than the model, which may be gone by then. The
      // QPointer is tested only on the interface thread, where the answer is delivered.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, load, slot, value = std::move(value)]() mutable {
            if (!self) return;
            (*load).*slot = std::move(value);
            self->flush(load);
          },
          Qt::QueuedConnection);
    });
  };
  start([](core::SecuritySource& s) { return s.settings(); }, &Load::settings);
  start([](core::SecuritySource& s) { return s.permissions(); }, &Load::permissions);
  start([](core::SecuritySource& s) { return s.systemExtensions(); }, &Load::systemExtensions);
  start([](core::SecuritySource& s) { return s.browserExtensions(); }, &Load::browsers);
}

void SecurityModel::currentSettings(core::Date now, std::function<void(core::SecuritySettings)> answer) {
  // A reading is reused from age zero up to, but not including, reuseSeconds. If now lies before
  // the stored time, as after the clock is set back, the settings are read again.
  if (settings_ && settingsReadAt_ && now >= *settingsReadAt_ &&
      core::referenceSeconds(now) - core::referenceSeconds(*settingsReadAt_) < reuseSeconds) {
    answer(*settings_);
    return;
  }
  auto source = this->source();
  if (!source) {
    // Without a source, settings of whatever age are better than none; default ones are given if
    // nothing was ever read.
    answer(settings_.value_or(core::SecuritySettings{}));
    return;
  }
  QPointer<SecurityModel> self(this);
  runner_([self, source, now, answer = std::move(answer)]() mutable {
    auto settings = source->settings();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, now, settings, answer = std::move(answer)] {
          // Stamped with the caller's time, not the time the read finished, so the reuse period
          // counts from the request.
          if (self) self->storeSettings(settings, now);
          // Runs even when the model no longer exists, so the callback must not assume that it
          // does.
          answer(settings);
        },
        Qt::QueuedConnection);
  });
}

// Builds one group per permission kind, in the order of allCases, and leaves out kinds without
// rows. While sorting, it holds pointers into rows and copies the permissions only at the end.
std::vector<SecurityModel::PermissionGroup> SecurityModel::groupPermissions(
    const std::vector<core::AppPermission>& rows, const std::function<std::string(const core::AppPermission&)>& name) {
  std::vector<PermissionGroup> groups;
  for (auto kind : core::allCases<core::PermissionKind>()) {
    std::vector<std::pair<std::vector<char32_t>, const core::AppPermission*>> keyed;
    for (const auto& row : rows)
      if (row.kind == kind) keyed.emplace_back(sortKey(name(row)), &row);
    if (keyed.empty()) continue;
    // Allowed apps come before refused ones, then names decide. The stable sort keeps the order of
    // the input for apps with equal keys.
    std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) {
      if (a.second->allowed != b.second->allowed) return a.second->allowed;
      return a.first < b.first;
    });
    std::vector<core::AppPermission> items;
    for (const auto& entry : keyed) items.push_back(*entry.second);
    groups.emplace_back(kind, std::move(items));
  }
  return groups;
}

}  // namespace ombrelith::ui
