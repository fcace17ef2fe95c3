#pragma once

// One network interface told in plain words: titled sections of labelled
// rows (addresses, network settings, the link, traffic), the row of its
// abilities, and its title, one-sentence explanation, symbol and status
// word. Pure functions of their arguments; the interfaces card lays them out.

#include <optional>
#include <string>
#include <vector>

#include "Core/Network/NetworkInterface.h"

namespace ombrelith::ui::NetworkInterfaceText {

struct Row {
  std::string id;  // unique among one interface's rows
  std::string label;
  std::string value;
  std::optional<std::string> note;
  std::string help;
  bool isCode = false;  // machine text, set in the monospaced font
  friend bool operator==(const Row&, const Row&) = default;
};

struct Section {
  std::string id;  // "addresses", "network", "connection" or "traffic"
  std::string title;
  std::vector<Row> rows;
  friend bool operator==(const Section&, const Section&) = default;
};

using Info = core::NetworkInterfaceInfo;

// The sections spread over `count` columns (2 or 3; any other count gives
// one), sections without rows and columns without sections left out.
std::vector<std::vector<Section>> columns(const Info& info, int count);
// The same in two steps: the four sections in their order, rows or none,
// then spread as above.
std::vector<Section> sections(const Info& info);
std::vector<std::vector<Section>> spread(std::vector<Section> four, int count);
// No row without flags; else the one "flags" row.
std::vector<Row> flagRows(const Info& info);
std::string title(const Info& info);
std::string explanation(Info::Kind kind);
std::string symbol(Info::Kind kind);
std::string statusWord(Info::Status status);

// The pieces the sections are made of.
std::vector<Row> statusRows(const Info& info);
std::vector<Row> addressRows(const Info& info);
std::vector<Row> networkRows(const Info& info);
std::vector<Row> connectionRows(const Info& info);
std::vector<Row> trafficRows(const Info& info);
std::string reachNote(core::NetworkAddressReach reach);
std::string speedText(std::uint64_t bitsPerSecond);
std::string flagWords(Info::Flag flag);
std::string addressSourceText(const Info::AddressSource& source);
std::string packetCountText(std::uint64_t packets);

}  // namespace ombrelith::ui::NetworkInterfaceText
