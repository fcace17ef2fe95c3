#include "Core/Foundation/Preferences.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LaunchFlag.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::core {

using Json = nlohmann::json;  // sorted keys: the file diffs cleanly

namespace {

// One subscription. Its callback runs only while `running` is held and the
// subscription has not ended; ending it takes `running` too, so it waits for
// a callback on another thread and afterwards nothing calls it. The lock is
// recursive so that a callback may end its own subscription or make a change
// that it hears of again. A call is posted only under `posting`, never while
// waiting for a running callback (the writer may hold locks of its own that
// the callback takes), and never once the subscription ended.
struct Observer {
  std::string key;
  Preferences::Callback callback;
  Preferences::Post post;  // empty: called on the writing thread
  std::thread::id thread;  // the subscribing thread
  std::recursive_mutex running;
  std::mutex posting;
  std::atomic<bool> ended = false;

  void call(const std::string& changed) {
    std::lock_guard lock(running);
    if (!ended) callback(changed);
  }
  void deliver(const std::shared_ptr<Observer>& self, const std::string& changed) {
    if (!post || thread == std::this_thread::get_id()) return call(changed);
    std::lock_guard lock(posting);
    if (!ended) post([self, changed] { self->call(changed); });
  }
  void end() {
    {
      std::lock_guard lock(posting);
      ended = true;
    }
    // Waits for a callback running on another thread; a call already posted
    // finds the subscription ended and does nothing.
    std::lock_guard lock(running);
  }
};

}  // namespace

struct Preferences::State {
  std::mutex mutex;
  Json values = Json::object();
  Json overrides = Json::object();
  std::optional<std::string> loadProblem;
  std::uint64_t nextID = 0;
  std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
  Delivery delivery;
};

namespace {

const auto& log() {
  static auto l = logger("app", "preferences");
  return l;
}

// A file that was read but is not a JSON object is damaged; one that could
// not be read at all (no permission, an I/O error, no descriptor left) is
// unreadable, which says nothing about what it holds.
enum class Load { ok, missing, damaged, unreadable };

// Reads the file into `out`.
Load readValues(const std::filesystem::path& file, Json& out, std::string& problem) {
  auto contents = readFile(file);
  if (!contents) {
    if (contents.error() == std::errc::no_such_file_or_directory) return Load::missing;
    problem = "cannot read " + file.string() + ": " + contents.error().message();
    return Load::unreadable;
  }
  auto parsed = json::parseSorted(*contents);
  if (!parsed || !parsed->is_object()) {
    problem = file.string() + " is not a preferences file (" +
              (parsed ? std::string("expected a JSON object") : parsed.error().describe()) + ")";
    return Load::damaged;
  }
  out = *std::move(parsed);
  return Load::ok;
}

// An exclusive flock on "<file>.lock" beside the preferences file, so that
// stores in other processes read, merge and write one at a time. The lock
// belongs to the open file, not the process, so two stores in one process
// take turns too. The lock file is never removed: a store that removed it
// could let the next one lock a different file than a waiting one holds.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    auto path = file;
    path += ".lock";
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd_) {
      problem_ = "cannot open " + path.string() + ": " + std::strerror(errno);
      return;
    }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Some network file systems refuse locks: write as before, unguarded.
      log()->warn("Cannot lock {}, writing preferences without it: {}", path.string(), std::strerror(errno));
      break;
    }
  }

  const std::optional<std::string>& problem() const { return problem_; }

 private:
  UniqueFd fd_;  // closing it releases the lock
  std::optional<std::string> problem_;
};

const Json* lookup(const Json& values, const Json& overrides, std::string_view key) {
  if (auto it = overrides.find(key); it != overrides.end()) return &*it;
  if (auto it = values.find(key); it != values.end()) return &*it;
  return nullptr;
}

}  // namespace

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)), state_(std::make_shared<State>()) {
  std::string problem;
  if (const auto load = readValues(file_, state_->values, problem); load == Load::damaged || load == Load::unreadable) {
    state_->loadProblem = problem;
    log()->error("Preferences unreadable, using defaults and leaving the file in place: {}", problem);
  }
}

Preferences::~Preferences() = default;

Preferences& Preferences::standard() {
  static Preferences* store = new Preferences(configDirectory() / "preferences.json");
  return *store;
}

std::optional<std::string> Preferences::loadProblem() const {
  std::lock_guard lock(state_->mutex);
  return state_->loadProblem;
}

bool Preferences::contains(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  return lookup(state_->values, state_->overrides, key) != nullptr;
}

std::optional<bool> Preferences::boolean(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const Json* v = lookup(state_->values, state_->overrides, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> Preferences::integer(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const Json* v = lookup(state_->values, state_->overrides, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned() && v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v->get<std::uint64_t>());
  return std::nullopt;
}

std::optional<double> Preferences::number(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const Json* v = lookup(state_->values, state_->overrides, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> Preferences::text(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const Json* v = lookup(state_->values, state_->overrides, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::string> Preferences::jsonText(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  const Json* v = lookup(state_->values, state_->overrides, key);
  if (!v) return std::nullopt;
  return v->dump(-1, ' ', false, Json::error_handler_t::replace);
}

Preferences::WriteResult Preferences::setBool(std::string_view key, bool value) {
  Json v = value;
  return write(key, &v);
}
Preferences::WriteResult Preferences::setInteger(std::string_view key, std::int64_t value) {
  Json v = value;
  return write(key, &v);
}
Preferences::WriteResult Preferences::setNumber(std::string_view key, double value) {
  Json v = value;
  return write(key, &v);
}
Preferences::WriteResult Preferences::setText(std::string_view key, std::string_view value) {
  Json v = std::string(value);
  return write(key, &v);
}
Preferences::WriteResult Preferences::setJSON(std::string_view key, std::string_view jsonText) {
  auto v = json::parseSorted(jsonText);
  if (!v)
    return std::unexpected(
        PreferencesError{"the value for \"" + std::string(key) + "\" is not JSON: " + v.error().describe()});
  return write(key, &*v);
}
Preferences::WriteResult Preferences::remove(std::string_view key) { return write(key, nullptr); }

Preferences::WriteResult Preferences::write(std::string_view key, const Json* value) {
  std::vector<std::string> changed;
  {
    std::lock_guard lock(state_->mutex);
    if (auto ec = createPrivateDirectories(file_.parent_path()))
      return std::unexpected(PreferencesError{"cannot create " + file_.parent_path().string() + ": " + ec.message()});
    FileLock fileLock(file_);
    if (fileLock.problem()) return std::unexpected(PreferencesError{*fileLock.problem()});
    // Start from what is on disk, so a change by another store is kept.
    Json merged = Json::object();
    std::string problem;
    switch (readValues(file_, merged, problem)) {
      case Load::ok: break;
      case Load::missing: merged = state_->values; break;
      case Load::unreadable:
        // Writing now would replace settings that were never seen: the
        // file stays as it is and the write fails.
        return std::unexpected(PreferencesError{problem});
      case Load::damaged: {
        // Keep the unreadable file under another name rather than writing over it.
        auto aside = file_;
        aside += ".damaged-" + std::to_string(std::time(nullptr));
        std::error_code ec;
        std::filesystem::rename(file_, aside, ec);
        if (ec)
          return std::unexpected(PreferencesError{"preferences file is damaged and could not be moved aside: " +
                                                  ec.message()});
        log()->warn("Moved the unreadable preferences file to {}", aside.string());
        merged = state_->values;
        break;
      }
    }
    if (value) merged[std::string(key)] = *value;
    else merged.erase(std::string(key));

    if (auto written = writeFileAtomically(file_, merged.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", 0600);
        !written)
      return std::unexpected(PreferencesError{"cannot write " + file_.string() + ": " + written.error().message()});

    for (const auto& [k, v] : merged.items())
      if (!state_->values.contains(k) || state_->values[k] != v) changed.push_back(k);
    for (const auto& [k, v] : state_->values.items())
      if (!merged.contains(k)) changed.push_back(k);
    state_->values = std::move(merged);
    state_->loadProblem.reset();
  }
  notify(changed);
  return {};
}

void Preferences::reload() {
  std::vector<std::string> changed;
  {
    std::lock_guard lock(state_->mutex);
    Json fresh = Json::object();
    std::string problem;
    Load load = readValues(file_, fresh, problem);
    if (load == Load::damaged || load == Load::unreadable) {
      state_->loadProblem = problem;
      log()->error("Preferences unreadable, keeping the values in memory: {}", problem);
      return;
    }
    for (const auto& [k, v] : fresh.items())
      if (!state_->values.contains(k) || state_->values[k] != v) changed.push_back(k);
    for (const auto& [k, v] : state_->values.items())
      if (!fresh.contains(k)) changed.push_back(k);
    state_->values = std::move(fresh);
  }
  notify(changed);
}

void Preferences::notify(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  std::vector<std::shared_ptr<Observer>> observers;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& [id, entry] : state_->observers) observers.push_back(entry);
  }
  for (const auto& key : keys)
    for (const auto& observer : observers)
      if (observer->key.empty() || observer->key == key) observer->deliver(observer, key);
}

void Preferences::setDelivery(Delivery delivery) {
  std::lock_guard lock(state_->mutex);
  state_->delivery = std::move(delivery);
}

Preferences::Subscription Preferences::observe(std::string key, Callback callback) {
  auto observer = std::make_shared<Observer>();
  observer->key = std::move(key);
  observer->callback = std::move(callback);
  observer->thread = std::this_thread::get_id();
  Delivery delivery;
  {
    std::lock_guard lock(state_->mutex);
    delivery = state_->delivery;
  }
  if (delivery) observer->post = delivery();
  std::uint64_t id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextID++;
    state_->observers.emplace(id, observer);
  }
  Subscription s;
  std::weak_ptr<State> weak = state_;
  s.cancel_ = [weak, id, observer] {
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      state->observers.erase(id);
    }
    observer->end();
  };
  return s;
}

Preferences::Subscription::Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}

Preferences::Subscription& Preferences::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    if (cancel_) cancel_();
    cancel_ = std::exchange(other.cancel_, nullptr);
  }
  return *this;
}

Preferences::Subscription::~Subscription() {
  if (cancel_) cancel_();
}

void Preferences::setLaunchArguments(std::span<const std::string> arguments) {
  std::lock_guard lock(state_->mutex);
  state_->overrides.clear();
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const auto& flag = arguments[i];
    if (flag.size() < 2 || flag[0] != '-' || flag[1] == '-') continue;
    const auto& text = arguments[i + 1];
    auto parsed = json::parseSorted(text);
    state_->overrides[flag.substr(1)] = parsed ? *std::move(parsed) : Json(text);
    ++i;
  }
}

bool launchFlag(const Preferences& preferences, std::string_view key) {
  if (auto value = preferences.boolean(key)) return *value;
  if (auto number = preferences.integer(key)) return *number != 0;
  auto text = preferences.text(key);
  if (!text) return false;
  std::string lower;
  for (char c : *text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower == "yes" || lower == "true" || lower == "1";
}

}  // namespace ombrelith::core
