// The notification service's signals as the app's notifications hear them
// (ActionInvoked, NotificationClosed, ActivationToken), with arguments of any
// number and type, from the service or from another sender. The input is a
// run of signals: a byte picking the member and the sender, a byte counting
// the arguments, then each argument as a byte picking its type and, for a
// text, a length byte and the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "Alerts/DesktopNotifications.h"

// Named, not anonymous: the replay build compiles targets together.
namespace notification_signals_fuzz {

struct Reader {
  std::string_view input;
  std::size_t at = 0;
  bool done() const { return at >= input.size(); }
  std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(input[at++]); }
  std::string text() {
    const std::size_t length = byte();
    const auto out = input.substr(std::min(at, input.size()), length);
    at += out.size();
    return std::string(out);
  }
};

ombrelith::platform::BusValue value(Reader& in) {
  using ombrelith::platform::BusValue;
  switch (in.byte() % 8) {
    case 0:
      return BusValue(static_cast<std::uint32_t>(in.byte()) << 24 | in.byte());
    case 1:
      return BusValue(static_cast<std::int32_t>(static_cast<std::int8_t>(in.byte())));
    case 2:
      return BusValue(static_cast<std::int64_t>(in.byte()) << 32 | 7);
    case 3:
      return BusValue(in.text());
    case 4:
      return BusValue(in.byte() % 2 == 0);
    case 5:
      return BusValue(static_cast<double>(in.byte()) / 3);
    case 6:
      return BusValue(ombrelith::platform::BusVariant(BusValue(in.text())));
    default:
      return BusValue(ombrelith::platform::BusArray{"s", {BusValue(in.text())}});
  }
}

}  // namespace notification_signals_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  using notification_signals_fuzz::Reader;
  static constexpr std::string_view members[] = {"ActionInvoked", "NotificationClosed", "ActivationToken", "Other"};
  const std::string service = ":1.7";
  Reader in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::map<std::uint32_t, std::string> tokens;
  while (!in.done()) {
    const auto pick = in.byte();
    platform::BusSignal signal;
    signal.member = members[pick % 4];
    signal.sender = pick & 0x80 ? ":1.8" : service;
    for (int count = in.byte() % 4; count > 0 && !in.done(); --count)
      signal.arguments.push_back(notification_signals_fuzz::value(in));
    const auto heard = alerts::readNotificationSignal(signal, service, tokens);
    if (tokens.size() > alerts::waitingActivationTokens) std::abort();
    if (!heard) continue;
    // Only the service is heard, and only of the two kinds, for the id it gave.
    if (signal.sender != service || signal.member == "ActivationToken" || signal.member == "Other") std::abort();
    if (signal.arguments.empty() || signal.arguments[0].integer() != static_cast<std::int64_t>(heard->id)) std::abort();
    if (heard->kind == alerts::NotificationSignal::Kind::closed && !heard->actionKey.empty()) std::abort();
    if (tokens.contains(heard->id)) std::abort();  // a token is used once
  }
  // Heard from no service at all, nothing counts.
  platform::BusSignal stray{.sender = "", .member = "ActionInvoked", .arguments = {std::uint32_t{1}, "default"}};
  if (alerts::readNotificationSignal(stray, "", tokens)) std::abort();
  return 0;
}
