/*
 * Wraps an sd-bus connection in owning C++ types. Two recursive converters carry the data:
 * readValue builds BusValue trees from a message, and appendValue writes such trees into one, with
 * container signatures worked out from the tree. A call blocks until its reply or deadline, while
 * signals reach their handlers inside dispatch, so a listener alternates wait and dispatch.
 * Failures go through makeError, which sorts them into absent, timed out and failed. An sd-bus
 * connection is not thread-safe, so a Bus must not be used from two threads at once.
 */
#include "Platform/Bus.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>

namespace ombrelith::platform {

namespace {

using Microseconds = std::uint64_t;

// Gives up one reference to the message when its handle goes out of scope, whichever way the
// function returns.
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessageHandle = std::unique_ptr<sd_bus_message, MessageUnref>;

// Owns an sd_bus_error so every path frees it.
struct ErrorHolder {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ErrorHolder() = default;
  // A copy would free the same name and message a second time.
  ErrorHolder(const ErrorHolder&) = delete;
  ErrorHolder& operator=(const ErrorHolder&) = delete;
  ~ErrorHolder() { sd_bus_error_free(&error); }
};

Microseconds microseconds(std::chrono::milliseconds deadline) {
  // Zero would mean the library's own 25-second default: the shortest wait
  // it takes is one microsecond.
  if (deadline.count() <= 0) return 1;
  // sd-bus counts in microseconds: 250 ms become 250000.
  return static_cast<Microseconds>(deadline.count()) * 1000;
}

// The errno values that mean nobody is there to talk to, as opposed to a request that was received
// and refused. makeError asks only when no error name is given, because a named error is more
// exact.
bool isConnectionErrno(int code) {
  switch (code) {
    case ENOENT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ENOTCONN:
    case ENOMEDIUM:  // sd-bus: no session bus address known
    case ENXIO:
    case EPIPE:
    case ESHUTDOWN:
      return true;
    default:
      return false;
  }
}

// `code` is the library's negative errno; `error` what the peer or the
// library named, if anything.
BusError makeError(int code, const sd_bus_error* error, std::string service, std::string path, std::string member) {
  BusError out;
  // Either sign is accepted, since sd-bus returns negative errno values while wait also passes the
  // plain positive errno.
  out.code = std::error_code(code < 0 ? -code : code, std::generic_category());
  out.service = std::move(service);
  out.path = std::move(path);
  out.member = std::move(member);
  if (error && sd_bus_error_is_set(error)) {
    // The texts are copied because the caller's sd_bus_error is freed soon afterwards.
    out.name = error->name;
    if (error->message) out.message = error->message;
  }
  // The error's name is looked at before the errno. The exception is ETIMEDOUT, which makes a
  // time-out of any error but the two "absent" names.
  const std::string_view name = out.name;
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
    out.kind = BusError::Kind::absent;
  else if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout" ||
           name == "org.freedesktop.DBus.Error.TimedOut" || out.code.value() == ETIMEDOUT)
    out.kind = BusError::Kind::timedOut;
  else if (name.empty() && isConnectionErrno(out.code.value()))
    out.kind = BusError::Kind::absent;
  else
    out.kind = BusError::Kind::failed;
  return out;
}

// D-Bus lets a call leave out the interface, in which case the member stands alone in the error.
std::string joined(const std::string& interface, const std::string& member) {
  return interface.empty() ? member : interface + "." + member;
}

// ---- Reading values -------------------------------------------------------------------

// Reads the next value, whose type the caller peeked. Negative: an sd-bus error.
int readValue(sd_bus_message* m, char type, const char* contents, BusValue& out);

// Reads values until the end of the current container (or message).
int readValues(sd_bus_message* m, std::vector<BusValue>& out) {
  for (;;) {
    char type = 0;
    const char* contents = nullptr;
    // Zero marks the end of the container or message and is returned as success. readValue
    // consumes exactly the value peeked here, which is what moves the loop on. After an error,
    // `out` still holds the values read before it, so callers must look at the result first.
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r <= 0) return r;
    BusValue value;
    if ((r = readValue(m, type, contents, value)) < 0) return r;
    out.push_back(std::move(value));
  }
}

// T must have exactly the width of the D-Bus type, because the library writes through an untyped
// pointer. A return of 0 means there was nothing to read although a value was just peeked, so it
// is reported as a malformed message.
template <class T>
int readBasic(sd_bus_message* m, char type, BusValue& out) {
  T value{};
  int r = sd_bus_message_read_basic(m, type, &value);
  if (r > 0) out.value = value;
  return r > 0 ? 0 : (r < 0 ? r : -EBADMSG);
}

int readValue(sd_bus_message* m, char type, const char* contents, BusValue& out) {
  switch (type) {
    case SD_BUS_TYPE_BOOLEAN: {
      // sd-bus stores a Boolean as an int, so reading straight into a bool would write past it.
      int value = 0;
      int r = sd_bus_message_read_basic(m, type, &value);
      if (r > 0) out.value = value != 0;
      return r > 0 ? 0 : (r < 0 ? r : -EBADMSG);
    }
    case SD_BUS_TYPE_BYTE:
      return readBasic<std::uint8_t>(m, type, out);
    case SD_BUS_TYPE_INT16:
      return readBasic<std::int16_t>(m, type, out);
    case SD_BUS_TYPE_UINT16:
      return readBasic<std::uint16_t>(m, type, out);
    case SD_BUS_TYPE_INT32:
      return readBasic<std::int32_t>(m, type, out);
    case SD_BUS_TYPE_UINT32:
      return readBasic<std::uint32_t>(m, type, out);
    case SD_BUS_TYPE_INT64:
      return readBasic<std::int64_t>(m, type, out);
    case SD_BUS_TYPE_UINT64:
      return readBasic<std::uint64_t>(m, type, out);
    case SD_BUS_TYPE_DOUBLE:
      return readBasic<double>(m, type, out);
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
      // The pointer refers to memory of the message; each branch below makes its own copy, so the
      // value can outlive the message.
      const char* value = nullptr;
      int r = sd_bus_message_read_basic(m, type, &value);
      if (r < 0) return r;
      if (r == 0 || !value) return -EBADMSG;
      if (type == SD_BUS_TYPE_STRING)
        out.value = std::string(value);
      else if (type == SD_BUS_TYPE_OBJECT_PATH)
        out.value = BusObjectPath{value};
      else
        out.value = BusSignature{value};
      return 0;
    }
    case SD_BUS_TYPE_ARRAY:
    case SD_BUS_TYPE_STRUCT:
    case SD_BUS_TYPE_DICT_ENTRY:
    case SD_BUS_TYPE_VARIANT: {
      if (!contents) return -EBADMSG;
      // Copied because the text belongs to the library, and the nested reads peek at further types
      // before it is used.
      const std::string signature = contents;
      int r = sd_bus_message_enter_container(m, type, contents);
      if (r < 0) return r;
      if (r == 0) return -EBADMSG;
      std::vector<BusValue> inner;
      // Reads up to the end of this container. The exit that follows is needed to put the message
      // back in the enclosing one, where the caller's loop goes on.
      if ((r = readValues(m, inner)) < 0) return r;
      if ((r = sd_bus_message_exit_container(m)) < 0) return r;
      if (type == SD_BUS_TYPE_ARRAY) {
        // The element signature is kept beside the items so that an empty array still knows its
        // type and can be written again.
        out.value = BusArray{signature, std::move(inner)};
      } else if (type == SD_BUS_TYPE_VARIANT) {
        // A variant holds exactly one complete value; the check also makes front() valid.
        if (inner.size() != 1) return -EBADMSG;
        out.value = BusVariant(std::move(inner.front()));
      } else {
        // A dictionary entry reads as a two-field struct; its array's
        // element signature says it was one.
        out.value = BusStruct{std::move(inner)};
      }
      return 0;
    }
    case SD_BUS_TYPE_UNIX_FD: {
      // The message owns the descriptor it read; the value takes a duplicate
      // so it outlives the message.
      int fd = -1;
      int r = sd_bus_message_read_basic(m, type, &fd);
      if (r < 0) return r;
      if (r == 0 || fd < 0) return -EBADMSG;
      // The duplicate gets a number of at least 3, clear of the standard streams, and is closed
      // when a child process starts another program.
      core::UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
      if (!own) return -errno;
      out.value = BusDescriptor(std::move(own));
      return 0;
    }
    default: {
      // A type this layer does not know: skipped so the rest still reads.
      const char signature[2] = {type, '\0'};
      int r = sd_bus_message_skip(m, signature);
      // The empty value keeps the place, so the arguments after it stay at their positions.
      out.value = std::monostate{};
      return r < 0 ? r : 0;
    }
  }
}

// ---- Writing values -------------------------------------------------------------------

void appendSignature(const BusValue& value, std::string& out);

// Appends the D-Bus type text of a value, going down into structs: a string and an int32 in a
// struct give "(si)". An array uses its stored element signature, not its items, and a variant is
// "v" whatever it holds. The "?" for an empty value is no D-Bus type; appendValue refuses such a
// value.
void appendSignature(const BusValue& value, std::string& out) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          out += '?';
        else if constexpr (std::is_same_v<T, bool>)
          out += 'b';
        else if constexpr (std::is_same_v<T, std::uint8_t>)
          out += 'y';
        else if constexpr (std::is_same_v<T, std::int16_t>)
          out += 'n';
        else if constexpr (std::is_same_v<T, std::uint16_t>)
          out += 'q';
        else if constexpr (std::is_same_v<T, std::int32_t>)
          out += 'i';
        else if constexpr (std::is_same_v<T, std::uint32_t>)
          out += 'u';
        else if constexpr (std::is_same_v<T, std::int64_t>)
          out += 'x';
        else if constexpr (std::is_same_v<T, std::uint64_t>)
          out += 't';
        else if constexpr (std::is_same_v<T, double>)
          out += 'd';
        else if constexpr (std::is_same_v<T, std::string>)
          out += 's';
        else if constexpr (std::is_same_v<T, BusObjectPath>)
          out += 'o';
        else if constexpr (std::is_same_v<T, BusSignature>)
          out += 'g';
        else if constexpr (std::is_same_v<T, BusArray>)
          out += 'a' + v.elementSignature;
        else if constexpr (std::is_same_v<T, BusVariant>)
          out += 'v';
        else if constexpr (std::is_same_v<T, BusDescriptor>)
          out += 'h';
        else if constexpr (std::is_same_v<T, BusStruct>) {
          // A dictionary entry was read as a struct and looks like one here, so on its own it
          // gives "(sv)". The braces of "a{sv}" come from the array's element signature.
          out += '(';
          for (const auto& field : v.fields) appendSignature(field, out);
          out += ')';
        }
      },
      value.value);
}

int appendValue(sd_bus_message* m, const BusValue& value, bool asDictEntry = false);

// Stops at the first failure and leaves the message partly filled, so the caller must discard it
// instead of sending it.
int appendValues(sd_bus_message* m, const std::vector<BusValue>& values) {
  for (const auto& value : values)
    if (int r = appendValue(m, value); r < 0) return r;
  return 0;
}

// The counterpart of readValue: a basic value is appended directly, while a container is opened
// with the signature of its contents, filled by recursion and closed. An error returns at once
// without closing the containers already open.
int appendValue(sd_bus_message* m, const BusValue& value, bool asDictEntry) {
  return std::visit(
      [m, asDictEntry](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return -EINVAL;
        } else if constexpr (std::is_same_v<T, bool>) {
          // The library reads an int for a Boolean, so the address of the bool itself must not be
          // passed. This branch has to come before the arithmetic one, which would accept bool as
          // well.
          int flag = v ? 1 : 0;
          return sd_bus_message_append_basic(m, SD_BUS_TYPE_BOOLEAN, &flag);
        } else if constexpr (std::is_arithmetic_v<T>) {
          // For a basic type the one-letter signature is also the type code sd-bus expects, such
          // as "i" for an int32, so appendSignature serves as the table.
          std::string signature;
          appendSignature(BusValue(v), signature);
          return sd_bus_message_append_basic(m, signature[0], &v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return sd_bus_message_append_basic(m, SD_BUS_TYPE_STRING, v.c_str());
        } else if constexpr (std::is_same_v<T, BusObjectPath>) {
          return sd_bus_message_append_basic(m, SD_BUS_TYPE_OBJECT_PATH, v.path.c_str());
        } else if constexpr (std::is_same_v<T, BusSignature>) {
          return sd_bus_message_append_basic(m, SD_BUS_TYPE_SIGNATURE, v.text.c_str());
        } else if constexpr (std::is_same_v<T, BusArray>) {
          int r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, v.elementSignature.c_str());
          if (r < 0) return r;
          // Elements of a "{sv}" array are stored as structs but must be opened as dictionary
          // entries. The flag reaches the entry alone; its fields are appended without it, so a
          // struct inside an entry stays a struct.
          const bool entries = v.elementSignature.starts_with('{');
          for (const auto& item : v.items)
            if ((r = appendValue(m, item, entries)) < 0) return r;
          return sd_bus_message_close_container(m);
        } else if constexpr (std::is_same_v<T, BusStruct>) {
          std::string signature;
          // The signature covers the contents without the outer brackets, since the container type
          // implies them: "sv", not "(sv)".
          for (const auto& field : v.fields) appendSignature(field, signature);
          int r = sd_bus_message_open_container(m, asDictEntry ? SD_BUS_TYPE_DICT_ENTRY : SD_BUS_TYPE_STRUCT,
                                                signature.c_str());
          if (r < 0) return r;
          if ((r = appendValues(m, v.fields)) < 0) return r;
          return sd_bus_message_close_container(m);
        } else if constexpr (std::is_same_v<T, BusVariant>) {
          // The receiver learns the type of the content from this signature, so it is taken from
          // the inner value and not from the variant, which would give "v".
          const std::string signature = v.value().signature();
          int r = sd_bus_message_open_container(m, SD_BUS_TYPE_VARIANT, signature.c_str());
          if (r < 0) return r;
          if ((r = appendValue(m, v.value())) < 0) return r;
          return sd_bus_message_close_container(m);
        } else if constexpr (std::is_same_v<T, BusDescriptor>) {
          // The message takes a duplicate of its own.
          const int fd = v.get();
          if (fd < 0) return -EBADF;
          return sd_bus_message_append_basic(m, SD_BUS_TYPE_UNIX_FD, &fd);
        }
      },
      value.value);
}

// An empty value leaves the key out of the rule, which then matches any value of it. The leading
// comma relies on the rule starting with its type part: "path" and "/a" give ",path='/a'".
std::string matchPart(const char* key, const std::string& value) {
  if (value.empty()) return {};
  // Match rules quote values with single quotes; a quote inside is written
  // as '\'' (close, escaped quote, reopen).
  std::string quoted;
  // The text it's, for example, is written between the outer quotes as it'\''s.
  for (char c : value) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return fmt::format(",{}='{}'", key, quoted);
}

}  // namespace

// ---- Values ---------------------------------------------------------------------------

BusVariant::BusVariant() : value_(std::make_shared<const BusValue>()) {}
// The content sits behind a shared pointer because a BusValue can hold a BusVariant and could not
// contain itself directly. Copies share the content, which is const and so cannot change under one
// of them.
BusVariant::BusVariant(BusValue value) : value_(std::make_shared<const BusValue>(std::move(value))) {}
// Compares what the variants hold, not whether they share one pointer.
bool operator==(const BusVariant& a, const BusVariant& b) { return a.value() == b.value(); }

// An invalid descriptor is stored as no pointer at all. Copies share one open descriptor, which
// closes with the last of them.
BusDescriptor::BusDescriptor(core::UniqueFd fd)
    : fd_(fd ? std::make_shared<const core::UniqueFd>(std::move(fd)) : nullptr) {}

// The caller owns the new descriptor and may close it without touching this one, though both share
// one open file and its offset. The result is empty when nothing is held or the duplication fails.
core::UniqueFd BusDescriptor::duplicate() const {
  if (get() < 0) return {};
  return core::UniqueFd(::fcntl(get(), F_DUPFD_CLOEXEC, 3));
}

// Equal means the same file by device and inode, not the same number, because values read from a
// message hold duplicates with numbers of their own. Two empty ones are equal, and an empty one
// differs from a held one. If either cannot be examined, the numbers decide.
bool operator==(const BusDescriptor& a, const BusDescriptor& b) {
  if (a.get() < 0 || b.get() < 0) return a.get() < 0 && b.get() < 0;
  struct stat first {
  }, second{};
  if (::fstat(a.get(), &first) != 0 || ::fstat(b.get(), &second) != 0) return a.get() == b.get();
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string BusValue::signature() const {
  std::string out;
  appendSignature(*this, out);
  return out;
}

std::optional<bool> BusValue::boolean() const {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  return std::nullopt;
}

// Widens whole numbers of every width read here to 64 bits. An unsigned value of 2^63 or more is
// absent instead of turning negative, and Booleans, reals and variants give nothing; a variant has
// to be unwrapped first.
std::optional<std::int64_t> BusValue::integer() const {
  return std::visit(
      [](const auto& v) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::uint64_t>) {
          if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
          return static_cast<std::int64_t>(v);
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
          return static_cast<std::int64_t>(v);
        } else {
          return std::nullopt;
        }
      },
      value);
}

// Serves strings, object paths and signatures alike. The pointer leads into this value, so it
// holds only while the value lives and is not changed.
const std::string* BusValue::text() const {
  if (const auto* s = std::get_if<std::string>(&value)) return s;
  if (const auto* o = std::get_if<BusObjectPath>(&value)) return &o->path;
  if (const auto* g = std::get_if<BusSignature>(&value)) return &g->text;
  return nullptr;
}

// Null means the value is not an array; an empty array gives a pointer to an empty list.
const std::vector<BusValue>* BusValue::items() const {
  const auto* a = std::get_if<BusArray>(&value);
  return a ? &a->items : nullptr;
}

const std::vector<BusValue>* BusValue::fields() const {
  const auto* s = std::get_if<BusStruct>(&value);
  return s ? &s->fields : nullptr;
}

const BusDescriptor* BusValue::descriptor() const { return std::get_if<BusDescriptor>(&value); }

// Follows variants within variants down to the first value that is not one. The reference leads
// into this value, or is this value itself, and must not outlive it.
const BusValue& BusValue::unwrapped() const {
  const BusValue* v = this;
  while (const auto* inner = std::get_if<BusVariant>(&v->value)) v = &inner->value();
  return *v;
}

std::map<std::string, BusValue> busDictionary(const BusValue& value) {
  std::map<std::string, BusValue> out;
  const auto* array = std::get_if<BusArray>(&value.value);
  // Accepts arrays whose entries have text keys, such as "a{sv}" and "a{ss}"; anything else gives
  // an empty map, the same as an empty dictionary.
  if (!array || !array->elementSignature.starts_with("{s")) return out;
  for (const auto& item : array->items) {
    const auto* entry = item.fields();
    if (!entry || entry->size() != 2 || !(*entry)[0].text()) continue;
    // Of two entries with one key the later wins. Unwrapping the values lets callers treat "a{sv}"
    // and "a{ss}" alike.
    out.insert_or_assign(*(*entry)[0].text(), (*entry)[1].unwrapped());
  }
  return out;
}

std::string BusError::describe() const {
  std::string what = member;
  if (!service.empty() || !path.empty()) {
    what += " (";
    what += service;
    if (!service.empty() && !path.empty()) what += ' ';
    what += path;
    what += ')';
  }
  // The peer's message says most, then the error's name, then the errno text. With service
  // "org.example.A", path "/a" and member "Get", the whole reads "Get (org.example.A /a): " and
  // the reason.
  std::string reason = !message.empty() ? message : !name.empty() ? name : code.message();
  return what.empty() ? reason : what + ": " + reason;
}

// A match with only an interface and a member gives
// "type='signal',interface='org.example.A',member='Changed'". Fields left empty widen the match.
std::string BusMatch::rule() const {
  std::string out = "type='signal'";
  out += matchPart("sender", sender);
  out += matchPart("path", path);
  out += matchPart("interface", interface);
  out += matchPart("member", member);
  out += matchPart("arg0", argument0);
  return out;
}

// ---- Subscriptions --------------------------------------------------------------------

struct BusSubscription::State {
  Bus::SignalHandler handler;
  sd_bus_slot* slot = nullptr;
  // Releasing the slot ends the match. It happens in the destructor's body, before the members are
  // destroyed, so the handler still exists as long as the library could call it.
  ~State() { sd_bus_slot_unref(slot); }

  // Called by sd-bus from within sd_bus_process, with the State as `self`. Returning 0 lets other
  // matches see the same signal, and a signal whose arguments cannot be read is dropped without
  // failing the dispatch. The handler runs beneath C frames of the library, so it should not
  // throw.
  static int deliver(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* state = static_cast<State*>(self);
    BusSignal signal;
    // The library gives null for a header field the message lacks, and std::string must not be
    // built from null.
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    signal.sender = text(sd_bus_message_get_sender(m));
    signal.path = text(sd_bus_message_get_path(m));
    signal.interface = text(sd_bus_message_get_interface(m));
    signal.member = text(sd_bus_message_get_member(m));
    if (readValues(m, signal.arguments) < 0) return 0;
    state->handler(signal);
    return 0;
  }
};

// These are defined after State because a unique_ptr needs the complete type to destroy it.
// Destroying a subscription, or assigning another over it, ends its match.
BusSubscription::BusSubscription() = default;
BusSubscription::BusSubscription(std::unique_ptr<State> state) : state_(std::move(state)) {}
BusSubscription::BusSubscription(BusSubscription&&) noexcept = default;
BusSubscription& BusSubscription::operator=(BusSubscription&&) noexcept = default;
BusSubscription::~BusSubscription() = default;

// ---- The connection -------------------------------------------------------------------

struct Bus::Connection {
  sd_bus* bus = nullptr;
  // Sends what is still queued before closing, so a last message is not lost. A null bus, left
  // when opening failed, is accepted by the library.
  ~Connection() { sd_bus_flush_close_unref(bus); }
};

Bus::Bus(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
Bus::Bus(Bus&&) noexcept = default;
Bus& Bus::operator=(Bus&&) noexcept = default;
Bus::~Bus() = default;

// Opens a connection of its own instead of sharing the library's per-thread default, so closing
// this Bus does not affect other users of the system bus.
std::expected<Bus, BusError> Bus::system() {
  auto connection = std::make_unique<Connection>();
  if (int r = sd_bus_open_system(&connection->bus); r < 0)
    return std::unexpected(makeError(r, nullptr, "system bus", {}, "open"));
  return Bus(std::move(connection));
}

std::expected<Bus, BusError> Bus::session() {
  auto connection = std::make_unique<Connection>();
  if (int r = sd_bus_open_user(&connection->bus); r < 0)
    return std::unexpected(makeError(r, nullptr, "session bus", {}, "open"));
  return Bus(std::move(connection));
}

std::expected<Bus, BusError> Bus::at(const std::string& address) {
  auto connection = std::make_unique<Connection>();
  // Does by hand what the open functions do, for an address given as text. Each step runs only if
  // those before it succeeded, so `r` keeps the first failure, and the half-made connection is
  // released with `connection`.
  int r = sd_bus_new(&connection->bus);
  if (r >= 0) r = sd_bus_set_address(connection->bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(connection->bus, 1);
  // Say hello to the bus daemon (a unique name is what lets it route replies).
  if (r >= 0) r = sd_bus_start(connection->bus);
  if (r < 0) return std::unexpected(makeError(r, nullptr, address, {}, "open"));
  return Bus(std::move(connection));
}

// Builds the request, sends it and blocks for the reply, checks the reply's type and then reads
// its values. Failures on the way carry the same service, path and member, so the error tells
// which call it was.
std::expected<std::vector<BusValue>, BusError> Bus::call(const BusCall& call) {
  const std::string member = joined(call.interface, call.member);
  auto fail = [&](int code, const sd_bus_error* error = nullptr) {
    return std::unexpected(makeError(code, error, call.service, call.path, member));
  };
  sd_bus_message* rawCall = nullptr;
  int r =
      sd_bus_message_new_method_call(connection_->bus, &rawCall, call.service.c_str(), call.path.c_str(),
                                     call.interface.empty() ? nullptr : call.interface.c_str(), call.member.c_str());
  // Takes ownership before the result is tested, so the returns below need no cleanup of their
  // own. The same is done with the reply.
  MessageHandle request(rawCall);
  if (r < 0) return fail(r);
  if ((r = appendValues(request.get(), call.arguments)) < 0) return fail(r);
  // Lets the service ask the user for authorization where it would otherwise refuse. The deadline
  // keeps running while the user answers, so such a call needs a long one.
  if (call.allowsInteractiveAuthorization &&
      (r = sd_bus_message_set_allow_interactive_authorization(request.get(), 1)) < 0)
    return fail(r);

  ErrorHolder error;
  sd_bus_message* rawReply = nullptr;
  r = sd_bus_call(connection_->bus, request.get(), microseconds(call.deadline), &error.error, &rawReply);
  MessageHandle reply(rawReply);
  // makeError copies the peer's texts while the holder is still alive.
  if (r < 0) return fail(r, &error.error);

  // The 1 asks for the signature of the whole message, not of the container being read.
  const char* signature = sd_bus_message_get_signature(reply.get(), 1);
  // Checked before reading, so a caller that names a signature can rely on the number and kinds of
  // the values it gets. An empty signature demands a reply without values, while none at all
  // accepts any reply.
  if (call.replySignature && *call.replySignature != (signature ? signature : "")) {
    auto failure = makeError(EBADMSG, nullptr, call.service, call.path, member);
    failure.message = fmt::format("a reply of type \"{}\" where \"{}\" was expected", signature ? signature : "",
                                  *call.replySignature);
    return std::unexpected(std::move(failure));
  }
  std::vector<BusValue> values;
  if ((r = readValues(reply.get(), values)) < 0) return fail(r);
  return values;
}

std::expected<BusValue, BusError> Bus::property(const std::string& service, const std::string& path,
                                                const std::string& interface, const std::string& name,
                                                std::chrono::milliseconds deadline) {
  // Asking for "v" guarantees exactly one value, which makes front() valid below; unwrapping then
  // removes the variant that Get puts around a property.
  auto reply = call({service, path, "org.freedesktop.DBus.Properties", "Get", {interface, name}, deadline, "v"});
  if (!reply) {
    // The error names the property wanted instead of the general "Get", which would not tell which
    // one failed.
    reply.error().member = interface + "." + name;
    return std::unexpected(std::move(reply.error()));
  }
  return reply->front().unwrapped();
}

std::expected<std::map<std::string, BusValue>, BusError> Bus::properties(const std::string& service,
                                                                         const std::string& path,
                                                                         const std::string& interface,
                                                                         std::chrono::milliseconds deadline) {
  // The reply type guarantees the one dictionary that busDictionary takes apart.
  auto reply = call({service, path, "org.freedesktop.DBus.Properties", "GetAll", {interface}, deadline, "a{sv}"});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return busDictionary(reply->front());
}

std::expected<bool, BusError> Bus::hasOwner(const std::string& name, std::chrono::milliseconds deadline) {
  auto reply = call(
      {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", {name}, deadline, "b"});
  if (!reply) return std::unexpected(std::move(reply.error()));
  // The "b" demanded above means that a Boolean is present here.
  return *reply->front().boolean();
}

std::expected<BusSubscription, BusError> Bus::subscribe(const BusMatch& match, SignalHandler handler) {
  // The State lives on the heap because sd-bus keeps its address for the callback; it stays put
  // when the BusSubscription is moved.
  auto state = std::make_unique<BusSubscription::State>();
  state->handler = std::move(handler);
  const std::string rule = match.rule();
  // This waits for the bus daemon to accept the rule, so a refused one is reported here. On
  // failure the State goes away with its slot.
  if (int r =
          sd_bus_add_match(connection_->bus, &state->slot, rule.c_str(), &BusSubscription::State::deliver, state.get());
      r < 0)
    return std::unexpected(makeError(r, nullptr, "org.freedesktop.DBus", rule, "org.freedesktop.DBus.AddMatch"));
  return BusSubscription(std::move(state));
}

// One sd_bus_process call handles at most one message, and a positive result means there may be
// more. Going on until 0 empties the queue before the caller waits again. Signal handlers run in
// here, on the caller's thread.
std::expected<void, BusError> Bus::dispatch() {
  for (;;) {
    int r = sd_bus_process(connection_->bus, nullptr);
    if (r < 0) return std::unexpected(makeError(r, nullptr, {}, {}, "process"));
    if (r == 0) return {};
  }
}

// Sleeps until the bus has work, `wake` becomes readable, `limit` passes or the library's own
// deadline comes. It does not say which of these happened, so the caller dispatches afterwards and
// checks its own conditions. A negative `wake` means there is none, and without a limit only the
// other causes end the wait.
std::expected<void, BusError> Bus::wait(int wake, std::optional<std::chrono::milliseconds> limit) {
  sd_bus* bus = connection_->bus;
  const int fd = sd_bus_get_fd(bus);
  // Which events matter changes with the connection's state, for example when output is still
  // waiting to be written, so they are asked for on each wait.
  const int events = sd_bus_get_events(bus);
  if (fd < 0) return std::unexpected(makeError(fd, nullptr, {}, {}, "wait"));
  if (events < 0) return std::unexpected(makeError(events, nullptr, {}, {}, "wait"));
  pollfd fds[2] = {{fd, static_cast<short>(events), 0}, {wake, POLLIN, 0}};

  // The library's own next deadline (a pending call's time-out) is on the
  // monotonic clock.
  int ms = limit ? static_cast<int>(std::clamp<std::int64_t>(limit->count(), 0, std::numeric_limits<int>::max())) : -1;
  std::uint64_t until = 0;
  // The largest value stands for no deadline and must not enter the subtraction below.
  if (sd_bus_get_timeout(bus, &until) > 0 && until != std::numeric_limits<std::uint64_t>::max()) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    // Rounded up so that poll does not return just before the deadline and make the caller spin:
    // 2500 microseconds left give (2500 + 999) / 1000 = 3 ms. A deadline already past gives 0,
    // which makes poll return at once. The cap of 60 seconds keeps the number within an int and
    // costs at most an early return.
    const int libraryMs =
        until <= nowUs ? 0 : static_cast<int>(std::min<std::uint64_t>((until - nowUs + 999) / 1000, 60'000));
    // A negative `ms` means no limit, so it must not go through min, where it would win over the
    // library's deadline.
    ms = ms < 0 ? libraryMs : std::min(ms, libraryMs);
  }
  // Without a wake descriptor only the bus entry is passed. An interrupting signal counts as an
  // ordinary early return.
  if (::poll(fds, wake >= 0 ? 2 : 1, ms) < 0 && errno != EINTR)
    return std::unexpected(makeError(errno, nullptr, {}, {}, "wait"));
  return {};
}

// For polling the bus together with other descriptors. It still belongs to the connection, so the
// caller must not close it.
int Bus::descriptor() const { return sd_bus_get_fd(connection_->bus); }

}  // namespace ombrelith::platform
