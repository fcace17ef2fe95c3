#pragma once

// The live readers behind the process inspector: one process's details, the
// remote connections of a set of processes, and (only when the user allowed
// it) the host name of a numeric address; and the arguments of a process for
// the model library.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/ProcessArgumentReading.h"
#include "Projects/ProcessLookup.h"
#include "Projects/ProcessRecords.h"

namespace ombrelith::projects {

namespace ReverseDNS {

inline constexpr std::string_view defaultsKey = "allowReverseDNSLookups";
// The setting as it stands now; absent means off.
bool isAllowed();
// The registered name of a numeric IPv4 or IPv6 address; absent when it has
// none, or when the text is not a numeric address. Blocks.
std::optional<std::string> name(const std::string& address);

}  // namespace ReverseDNS

class LiveProcessDetailsSource final : public ProcessDetailsSource {
 public:
  using Clock = std::function<core::Date()>;
  using LookupGate = std::function<bool()>;
  using Lookup = std::function<std::optional<std::string>(const std::string&)>;

  explicit LiveProcessDetailsSource(Clock clock, ProcessInspector inspector = ProcessInspector::live(),
                                    LookupGate allowed = ReverseDNS::isAllowed, Lookup lookup = ReverseDNS::name)
      : clock_(std::move(clock)),
        inspector_(std::move(inspector)),
        allowed_(std::move(allowed)),
        lookup_(std::move(lookup)) {}

  std::optional<ProcessDetails> details(std::int32_t pid) override;
  std::vector<Connection> connections(const std::vector<std::int32_t>& pids) override;
  // The setting is read afresh on every call.
  std::optional<std::string> hostName(const std::string& address) override;

  // Why a process's descriptors could not be read, for the user.
  static std::string unreadableReason(const std::string& name, std::uint32_t uid,
                                      const std::optional<std::string>& user, int error);

 private:
  Clock clock_;
  ProcessInspector inspector_;
  LookupGate allowed_;
  Lookup lookup_;
};

class LiveProcessArguments final : public core::ProcessArgumentReading {
 public:
  explicit LiveProcessArguments(ProcessInspector inspector = ProcessInspector::live())
      : inspector_(std::move(inspector)) {}
  std::vector<std::string> arguments(std::int32_t pid) override { return inspector_.arguments(pid); }

 private:
  ProcessInspector inspector_;
};

}  // namespace ombrelith::projects
