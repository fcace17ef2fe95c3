#pragma once

// The typed preferences store: plain keys with Boolean, integer, real, text or
// record (JSON) values, kept as one JSON file in the configuration folder.
// Values keep their type: a stored text "3" is not the integer 3, and reading
// a key as the wrong type gives no value (the caller's default applies).
// Defaults live in code where a key is read, never in the file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ombrelith::core {

struct PreferencesError {
  std::string message;
  const std::string& describe() const { return message; }
};

class Preferences {
 public:
  using Callback = std::function<void(const std::string& key)>;
  using WriteResult = std::expected<void, PreferencesError>;

  // Opens the store backed by a file; a missing file is an empty store. A file
  // that cannot be read as preferences is reported (loadProblem) and left in
  // place: the first change moves a file that was read but does not parse
  // aside under a ".damaged" name, never over it; while the file cannot be
  // read at all (no permission, an I/O error), changes fail and keep it.
  explicit Preferences(std::filesystem::path file);
  ~Preferences();

  // The user's store: "preferences.json" in the configuration folder.
  static Preferences& standard();

  const std::filesystem::path& file() const { return file_; }
  std::optional<std::string> loadProblem() const;

  bool contains(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;  // an integer or a real
  std::optional<std::string> text(std::string_view key) const;
  std::optional<std::string> jsonText(std::string_view key) const;  // any value, as JSON text

  WriteResult setBool(std::string_view key, bool value);
  WriteResult setInteger(std::string_view key, std::int64_t value);
  WriteResult setNumber(std::string_view key, double value);
  WriteResult setText(std::string_view key, std::string_view value);
  WriteResult setJSON(std::string_view key, std::string_view jsonText);  // a record's encoded form
  WriteResult remove(std::string_view key);

  // Calls back after a key's value changes (by this store or, after reload,
  // by another). An empty key observes every key. The callback stays
  // registered while the returned token lives; ending the token waits for a
  // callback that is running on another thread, so once it is gone the
  // callback never runs again and may own what it touches. (A callback may
  // end its own token.)
  //
  // A change made on the thread that subscribed calls back at once. A change
  // made on another thread reaches the callback through the delivery the
  // store was given, on the subscribing thread; without one, or when the
  // subscribing thread has no event loop, it calls back on the writing thread.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

   private:
    friend class Preferences;
    std::function<void()> cancel_;
  };
  [[nodiscard]] Subscription observe(std::string key, Callback callback);

  // Hands a call to a thread's event loop; callable from any thread.
  using Post = std::function<void(std::function<void()>)>;
  // Called on the subscribing thread as it subscribes: how calls reach that
  // thread, or an empty Post for a thread without an event loop. The layer
  // that runs the event loops supplies it; it applies to later subscriptions.
  using Delivery = std::function<Post()>;
  void setDelivery(Delivery delivery);

  // Reads the file again, calling back for keys whose values changed.
  void reload();

  // Launch-argument overrides: "-key value" pairs, read before the file and
  // never written to it. A value that is JSON (3, true, "x", {...}) keeps its
  // type; anything else is a text. Each call replaces the overrides of the
  // one before.
  void setLaunchArguments(std::span<const std::string> arguments);

 private:
  struct State;
  // Stores a value (or removes the key when null) and saves the file.
  WriteResult write(std::string_view key, const nlohmann::json* value);
  void notify(const std::vector<std::string>& keys);

  std::filesystem::path file_;
  std::shared_ptr<State> state_;
};

}  // namespace ombrelith::core
