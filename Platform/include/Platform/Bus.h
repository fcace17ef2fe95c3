#pragma once

// One way to reach a message bus (the system bus, the user's session bus, or
// a bus at a given address): call a method within a deadline, read
// properties, follow signals. Values cross in both directions as BusValue
// trees that keep the exact wire type, so nothing outside this layer sees the
// bus library's types.
//
// A Bus is one connection, used by one thread at a time. It has no thread of
// its own: signals are delivered by whoever pumps it. A thread that follows
// signals loops on dispatch() (which runs the handlers of every message that
// has arrived, on the calling thread) and wait() (which sleeps until traffic
// comes, a deadline of the library passes, or an extra descriptor of the
// caller's, a stop request for instance, becomes readable). A handler may
// call methods on the same bus.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::platform {

struct BusValue;

struct BusObjectPath {
  std::string path;
  friend bool operator==(const BusObjectPath&, const BusObjectPath&) = default;
};

struct BusSignature {
  std::string text;
  friend bool operator==(const BusSignature&, const BusSignature&) = default;
};

// An array, its element type spelled out so that an empty one still has a
// type. A dictionary is an array whose element signature is "{kv}"; its
// items are two-field BusStructs.
struct BusArray {
  std::string elementSignature;
  std::vector<BusValue> items;
  friend bool operator==(const BusArray&, const BusArray&) = default;
};

struct BusStruct {
  std::vector<BusValue> fields;
  friend bool operator==(const BusStruct&, const BusStruct&) = default;
};

// A variant: one value of any type. Shared and immutable, so copies are cheap.
struct BusVariant {
  BusVariant();
  explicit BusVariant(BusValue value);
  const BusValue& value() const { return *value_; }
  friend bool operator==(const BusVariant& a, const BusVariant& b);

 private:
  std::shared_ptr<const BusValue> value_;
};

// A Unix file descriptor travelling in a message (a lock some services hand
// out: closing it releases the lock). The value owns a duplicate of its own,
// made when a reply is read or handed in to send; copies share that one
// descriptor, which closes when the last copy goes. Whoever keeps the lock
// takes a duplicate() and lets the message's values go.
struct BusDescriptor {
  BusDescriptor() = default;
  explicit BusDescriptor(core::UniqueFd fd);

  // The shared descriptor, borrowed; -1 when none is held.
  int get() const { return fd_ ? fd_->get() : -1; }
  // A close-on-exec duplicate owned by the caller; empty when none is held
  // or the system refuses one.
  core::UniqueFd duplicate() const;

  // Equal when both hold nothing, or both refer to the same file (device and
  // inode), as a descriptor sent and received back does.
  friend bool operator==(const BusDescriptor& a, const BusDescriptor& b);

 private:
  std::shared_ptr<const core::UniqueFd> fd_;
};

struct BusValue {
  // std::monostate stands for a value of a type this layer does not know; it
  // cannot be sent.
  using Storage = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                               std::uint32_t, std::int64_t, std::uint64_t, double, std::string, BusObjectPath,
                               BusSignature, BusArray, BusStruct, BusVariant, BusDescriptor>;
  Storage value;

  BusValue() = default;
  BusValue(bool v) : value(v) {}
  BusValue(std::uint8_t v) : value(v) {}
  BusValue(std::int16_t v) : value(v) {}
  BusValue(std::uint16_t v) : value(v) {}
  BusValue(std::int32_t v) : value(v) {}
  BusValue(std::uint32_t v) : value(v) {}
  BusValue(std::int64_t v) : value(v) {}
  BusValue(std::uint64_t v) : value(v) {}
  BusValue(double v) : value(v) {}
  BusValue(std::string v) : value(std::move(v)) {}
  BusValue(const char* v) : value(std::string(v)) {}
  BusValue(BusObjectPath v) : value(std::move(v)) {}
  BusValue(BusSignature v) : value(std::move(v)) {}
  BusValue(BusArray v) : value(std::move(v)) {}
  BusValue(BusStruct v) : value(std::move(v)) {}
  BusValue(BusVariant v) : value(std::move(v)) {}
  BusValue(BusDescriptor v) : value(std::move(v)) {}

  // The value's type as the bus spells it ("s", "a{sv}", "(ssssuu)").
  std::string signature() const;

  // Readers that answer absent on a different type.
  std::optional<bool> boolean() const;
  // Any integer type whose value fits.
  std::optional<std::int64_t> integer() const;
  // A string, an object path or a signature.
  const std::string* text() const;
  // An array's items; a struct's fields.
  const std::vector<BusValue>* items() const;
  const std::vector<BusValue>* fields() const;
  const BusDescriptor* descriptor() const;
  // The value inside a variant (and inside a variant in a variant); any
  // other value is itself.
  const BusValue& unwrapped() const;

  friend bool operator==(const BusValue&, const BusValue&) = default;
};

// The entries of a dictionary keyed by text ("a{sv}", "a{ss}"), variants
// unwrapped; empty when the value is no such dictionary.
std::map<std::string, BusValue> busDictionary(const BusValue& value);

// What failed on the bus.
struct BusError {
  enum class Kind {
    absent,    // no bus, or nobody owns the service's name
    failed,    // the service answered an error, or the reply or request was malformed
    timedOut,  // no answer within the deadline
  };
  Kind kind = Kind::failed;
  std::error_code code;  // the errno behind it (generic category)
  std::string name;      // the bus error's name ("org.freedesktop.DBus.Error.UnknownMethod"), when one came
  std::string message;   // the bus error's text, when one came
  // What was asked: the service and object, "interface.member" (or "open"
  // when the bus itself could not be reached).
  std::string service;
  std::string path;
  std::string member;

  bool isAbsent() const { return kind == Kind::absent; }
  bool isTimedOut() const { return kind == Kind::timedOut; }
  std::string describe() const;
};

struct BusCall {
  std::string service;
  std::string path;
  std::string interface;
  std::string member;
  std::vector<BusValue> arguments;
  std::chrono::milliseconds deadline = std::chrono::seconds(5);
  // When set, a reply of any other signature is a failure (EBADMSG), so the
  // caller reads a known shape.
  std::optional<std::string> replySignature;
  // Lets the service have polkit ask the user (an authentication prompt)
  // before it answers; without it a change that needs an administrator is
  // refused at once with InteractiveAuthorizationRequired. The deadline must
  // leave the user time to answer.
  bool allowsInteractiveAuthorization = false;
};

// Which signals a subscription receives; an empty field matches anything.
// `argument0` matches the first argument when it is a string.
struct BusMatch {
  std::string sender;
  std::string path;
  std::string interface;
  std::string member;
  std::string argument0;

  // The match rule the bus daemon is given.
  std::string rule() const;
};

struct BusSignal {
  std::string sender;
  std::string path;
  std::string interface;
  std::string member;
  std::vector<BusValue> arguments;
};

// A signal subscription: its handler is called until the subscription is
// destroyed. It may outlive its bus (it then simply receives nothing); it
// must not be destroyed from inside its own handler.
class BusSubscription {
 public:
  BusSubscription();
  BusSubscription(BusSubscription&&) noexcept;
  BusSubscription& operator=(BusSubscription&&) noexcept;
  ~BusSubscription();

  struct State;

 private:
  friend class Bus;
  explicit BusSubscription(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class Bus {
 public:
  using SignalHandler = std::function<void(const BusSignal&)>;

  // The system bus (DBUS_SYSTEM_BUS_ADDRESS, else the usual socket).
  static std::expected<Bus, BusError> system();
  // The user's session bus (DBUS_SESSION_BUS_ADDRESS, else the runtime folder's).
  static std::expected<Bus, BusError> session();
  // A bus at an address ("unix:path=/run/...").
  static std::expected<Bus, BusError> at(const std::string& address);

  Bus(Bus&&) noexcept;
  Bus& operator=(Bus&&) noexcept;
  ~Bus();

  // The reply's values in order.
  std::expected<std::vector<BusValue>, BusError> call(const BusCall& call);
  // One property (org.freedesktop.DBus.Properties.Get), unwrapped from its variant.
  std::expected<BusValue, BusError> property(const std::string& service, const std::string& path,
                                             const std::string& interface, const std::string& name,
                                             std::chrono::milliseconds deadline = std::chrono::seconds(5));
  // Every property of an interface (GetAll), by name.
  std::expected<std::map<std::string, BusValue>, BusError> properties(
      const std::string& service, const std::string& path, const std::string& interface,
      std::chrono::milliseconds deadline = std::chrono::seconds(5));
  // Whether anyone owns a name on the bus now.
  std::expected<bool, BusError> hasOwner(const std::string& name,
                                         std::chrono::milliseconds deadline = std::chrono::seconds(5));

  // Asks the bus daemon for the signals the match selects and calls
  // `handler` for each from dispatch(). A signal whose arguments cannot be
  // read is not delivered.
  std::expected<BusSubscription, BusError> subscribe(const BusMatch& match, SignalHandler handler);

  // Handles every message that has arrived, calling signal handlers on this
  // thread. Fails when the connection is lost.
  std::expected<void, BusError> dispatch();
  // Sleeps until the bus has traffic to handle, `wake` (a descriptor of the
  // caller's, -1 for none) is readable, or `limit` passes. Interrupted by a
  // signal it returns early, which is no failure.
  std::expected<void, BusError> wait(int wake = -1, std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // The connection's descriptor, for a caller's own poll loop.
  int descriptor() const;

  struct Connection;

 private:
  explicit Bus(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace ombrelith::platform
