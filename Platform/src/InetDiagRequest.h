#pragma once

// The dump request for one family and protocol of the kernel's socket tables
// (NETLINK_SOCK_DIAG), as the process inspector and the per-app byte counts
// both send it.

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>

#include <cstdint>

namespace ombrelith::platform {

struct InetDiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 request;
};

inline InetDiagRequest inetDiagDumpRequest(std::uint8_t family, std::uint8_t protocol, std::uint32_t states,
                                           std::uint32_t sequence, std::uint8_t extensions = 0) {
  InetDiagRequest message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.header.nlmsg_seq = sequence;
  message.request.sdiag_family = family;
  message.request.sdiag_protocol = protocol;
  message.request.idiag_ext = extensions;
  message.request.idiag_states = states;
  return message;
}

}  // namespace ombrelith::platform
