// The nl80211 requests themselves, through libnl's generic netlink socket.
// Each reply message's attributes go to the byte parsers beside this file.

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "Platform/WirelessNetlink.h"

namespace ombrelith::platform {

namespace {

using WirelessSocket = std::unique_ptr<nl_sock, decltype(&nl_socket_free)>;
using WirelessMessageVisit = std::function<void(std::span<const std::uint8_t>)>;

int wirelessOnValid(nl_msg* message, void* argument) {
  auto* header = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(message)));
  const auto* attributes = reinterpret_cast<const std::uint8_t*>(genlmsg_attrdata(header, 0));
  const int length = genlmsg_attrlen(header, 0);
  if (length > 0)
    (*static_cast<WirelessMessageVisit*>(argument))(
        std::span<const std::uint8_t>(attributes, static_cast<std::size_t>(length)));
  return NL_OK;
}

// `status` stays 1 until the request ends: 0 when done, a negative errno when refused.
int wirelessOnFinish(nl_msg*, void* argument) {
  *static_cast<int*>(argument) = 0;
  return NL_SKIP;
}
int wirelessOnAck(nl_msg*, void* argument) {
  *static_cast<int*>(argument) = 0;
  return NL_STOP;
}
int wirelessOnError(sockaddr_nl*, nlmsgerr* error, void* argument) {
  *static_cast<int*>(argument) = error->error < 0 ? error->error : -1;
  return NL_STOP;
}

// Sends one request and hands every reply message to `visit`; false when the
// kernel refused it or the socket's timeout ran out first.
bool wirelessRequest(nl_sock* socket, int family, std::uint8_t command, bool dump,
                     const std::function<void(nl_msg*)>& fill, WirelessMessageVisit visit) {
  std::unique_ptr<nl_msg, decltype(&nlmsg_free)> message(nlmsg_alloc(), nlmsg_free);
  if (!message) return false;
  if (!genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, dump ? NLM_F_DUMP : 0, command, 0))
    return false;
  if (fill) fill(message.get());
  std::unique_ptr<nl_cb, decltype(&nl_cb_put)> callbacks(nl_cb_alloc(NL_CB_DEFAULT), nl_cb_put);
  if (!callbacks) return false;
  int status = 1;
  nl_cb_set(callbacks.get(), NL_CB_VALID, NL_CB_CUSTOM, wirelessOnValid, &visit);
  nl_cb_set(callbacks.get(), NL_CB_FINISH, NL_CB_CUSTOM, wirelessOnFinish, &status);
  nl_cb_set(callbacks.get(), NL_CB_ACK, NL_CB_CUSTOM, wirelessOnAck, &status);
  nl_cb_err(callbacks.get(), NL_CB_CUSTOM, wirelessOnError, &status);
  if (nl_send_auto(socket, message.get()) < 0) return false;
  while (status > 0)
    // A negative answer is a receive error, the timeout among them.
    if (nl_recvmsgs(socket, callbacks.get()) < 0) return false;
  return status == 0;
}

}  // namespace

std::expected<WirelessState, WirelessError> readWirelessState(std::chrono::milliseconds limit) {
  WirelessSocket socket(nl_socket_alloc(), nl_socket_free);
  if (!socket || genl_connect(socket.get()) < 0) return std::unexpected(WirelessError::unavailable);
  // Every receive gives up after the limit, so the kernel never holds us longer.
  const auto micros = std::max<std::int64_t>(std::chrono::microseconds(limit).count(), 1000);
  timeval timeout{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
  setsockopt(nl_socket_get_fd(socket.get()), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const int family = genl_ctrl_resolve(socket.get(), "nl80211");
  if (family < 0) return std::unexpected(WirelessError::unavailable);

  std::vector<WirelessInterface> stations;
  if (!wirelessRequest(socket.get(), family, NL80211_CMD_GET_INTERFACE, true, {},
                       [&](std::span<const std::uint8_t> attributes) {
                         auto found = parseWirelessInterface(attributes);
                         if (found && found->type == NL80211_IFTYPE_STATION) stations.push_back(*found);
                       }))
    return std::unexpected(WirelessError::failed);
  if (stations.empty()) return std::unexpected(WirelessError::noInterface);

  WirelessState state;
  // The first station interface that has joined a network; the first one otherwise.
  for (const auto& station : stations) {
    std::vector<WirelessBss> heard;
    const auto onInterface = [&](nl_msg* message) { nla_put_u32(message, NL80211_ATTR_IFINDEX, station.index); };
    if (!wirelessRequest(socket.get(), family, NL80211_CMD_GET_SCAN, true, onInterface,
                         [&](std::span<const std::uint8_t> attributes) {
                           if (auto bss = parseWirelessBss(attributes)) heard.push_back(*bss);
                         }))
      continue;
    const auto joined = std::find_if(heard.begin(), heard.end(), [](const WirelessBss& bss) { return bss.joined; });
    if (joined == heard.end()) {
      if (!state.interface) state.interface = station, state.heard = std::move(heard);
      continue;
    }
    state.interface = station;
    state.joined = *joined;
    const auto bssid = joined->bssid;
    wirelessRequest(
        socket.get(), family, NL80211_CMD_GET_STATION, false,
        [&](nl_msg* message) {
          nla_put_u32(message, NL80211_ATTR_IFINDEX, station.index);
          nla_put(message, NL80211_ATTR_MAC, static_cast<int>(bssid.size()), bssid.data());
        },
        [&](std::span<const std::uint8_t> attributes) { state.joinedSignalDbm = parseStationSignal(attributes); });
    state.heard = std::move(heard);
    break;
  }
  if (!state.interface) state.interface = stations.front();

  // Newer kernels split a wiphy's description over several messages; each
  // carries the wiphy's index, so the bands of the one in use are gathered.
  const auto wiphy = state.interface->wiphy;
  wirelessRequest(
      socket.get(), family, NL80211_CMD_GET_WIPHY, true,
      [&](nl_msg* message) {
        nla_put_flag(message, NL80211_ATTR_SPLIT_WIPHY_DUMP);
        nla_put_u32(message, NL80211_ATTR_WIPHY, wiphy);
      },
      [&](std::span<const std::uint8_t> attributes) {
        std::vector<std::uint32_t> frequencies;
        if (parseWiphyFrequencies(attributes, frequencies) == wiphy)
          state.allowedFrequenciesMHz.insert(state.allowedFrequenciesMHz.end(), frequencies.begin(), frequencies.end());
      });
  return state;
}

}  // namespace ombrelith::platform
