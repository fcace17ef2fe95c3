#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Core/Devices/NetworkDrives.h"

namespace ombrelith::core {
namespace network_drives_tests {

using K = NetworkDrive::Kind;

TEST(NetworkDrive, KindsAndTitles) {
  struct Case {
    const char* fileSystem;
    K kind;
  };
  for (const auto& c : {Case{"smbfs", K::smb}, Case{"SMBFS", K::smb}, Case{"nfs", K::nfs}, Case{"NFS", K::nfs},
                        Case{"nfs4", K::other}, Case{"afpfs", K::afp}, Case{"webdav", K::webdav},
                        Case{"WebDAV", K::webdav}, Case{"cifs", K::other}, Case{"", K::other}})
    EXPECT_EQ(NetworkDrive::kindOf(c.fileSystem), c.kind) << c.fileSystem;
  EXPECT_EQ(NetworkDrive::title(K::smb), "SMB");
  EXPECT_EQ(NetworkDrive::title(K::webdav), "WebDAV");
  EXPECT_EQ(NetworkDrive::title(K::other), "Network");
  EXPECT_EQ(fromString<K>("webdav"), K::webdav);
  EXPECT_EQ(fromString<K>("WebDAV"), std::nullopt);
}

TEST(NetworkDrives, PicksNetworkMounts) {
  const MountEntry share{"/Volumes/share", "smbfs", "//u@nas/share", false, true, 10, 5};
  MountEntry hidden = share;
  hidden.isBrowsable = false;
  MountEntry local = share;
  local.isLocal = true;
  MountEntry autofs = share;
  autofs.fileSystem = "autofs";
  MountEntry autofsCaps = share;
  autofsCaps.fileSystem = "AUTOFS";
  EXPECT_EQ(NetworkDrives::mounts({hidden, share, local, autofs, autofsCaps}),
            (std::vector<MountEntry>{share, autofsCaps}));
}

TEST(NetworkDrives, ServerFromSource) {
  struct Case {
    const char* source;
    std::optional<std::string> server;
  };
  const Case cases[] = {
      {"//alice@nas.local/Share", "nas.local"},
      {"smb://DOMAIN;alice:pw=1@files.example.com/path/x", "files.example.com"},
      {"nfsserver:/export/home", "nfsserver"},
      {"//guest@my%20nas/share", "my nas"},
      {"//a@b@host/share", "host"},
      {"//alice@host:445/share", "host"},
      {"//alice@/share", std::nullopt},
      {"", std::nullopt},
      {"//u@bad%2host/x", "bad%2host"},    // a malformed escape keeps the text
      {"//u@bad%ffhost/x", "bad%ffhost"},  // an escape that is not UTF-8 likewise
      {"//u@end%/x", "end%"},
      {"plainhost", "plainhost"},
  };
  for (const auto& c : cases) EXPECT_EQ(NetworkDrives::server(c.source), c.server) << c.source;
}

TEST(NFSCounters, Parse) {
  struct Case {
    const char* what;
    const char* json;
    std::optional<NFSCounters> expected;
  };
  const Case cases[] = {
      {"only version 4", R"({"Client Info":{"NFSv4 Operation Counts":{"Read":7,"Write":3}}})", NFSCounters{7, 3}},
      {"both versions add up",
       R"({"Client Info":{"NFSv3 RPC Counts":{"Read":10,"Write":20,"Getattr":5},"NFSv4 Operation Counts":{"Read":7,"Write":3}}})",
       NFSCounters{17, 23}},
      {"counts as text",
       R"({"Client Info":{"NFSv3 RPC Counts":{"Read":"1","Write":"2"},"NFSv4 Operation Counts":{"Read":"7","Write":"3"}}})",
       std::nullopt},
      {"one object lacks Write",
       R"({"Client Info":{"NFSv3 RPC Counts":{"Read":1},"NFSv4 Operation Counts":{"Read":7,"Write":3}}})",
       NFSCounters{7, 3}},
      {"negative and fractional counts",
       R"({"Client Info":{"NFSv3 RPC Counts":{"Read":-1,"Write":2},"NFSv4 Operation Counts":{"Read":1.5,"Write":3}}})",
       std::nullopt},
      {"a whole number written as a real", R"({"Client Info":{"NFSv3 RPC Counts":{"Read":4.0,"Write":2}}})",
       NFSCounters{4, 2}},
      {"sums past 64 bits",
       R"({"Client Info":{"NFSv3 RPC Counts":{"Read":18446744073709551615,"Write":0},"NFSv4 Operation Counts":{"Read":1,"Write":0}}})",
       std::nullopt},
      {"no Client Info", R"({"Server Info":{}})", std::nullopt},
      {"Client Info not an object", R"({"Client Info":[1]})", std::nullopt},
      {"top level an array", R"([{"Client Info":{}}])", std::nullopt},
      {"not JSON", "Client Info: 3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NFSCounters::parse(c.json), c.expected) << c.what;
}

TEST(NFSCounters, KernelTable) {
  // As /proc/net/rpc/nfs lists them: a line's name, how many counts follow, the counts.
  const std::string both =
      "net 0 0 0 0\n"
      "rpc 1530 0 1530\n"
      "proc3 22 0 310 2 44 90 0 1200 450 5 0 0 0 0 0 0 0 0 12 8 6 3 0\n"
      "proc4 69 0 30 12 5 7 7 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
      "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  struct Case {
    const char* what;
    std::string text;
    std::optional<NFSCounters> expected;
  };
  const Case cases[] = {
      {"versions 3 and 4 add up", both, NFSCounters{1230, 462}},
      {"only version 3", "proc3 22 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n", NFSCounters{6, 7}},
      {"version 2 does not count", "proc2 18 0 0 0 0 0 0 9 9 9 0 0 0 0 0 0 0 0 0\n", std::nullopt},
      {"a line cut before WRITE", "proc3 22 0 1 2 3 4 5 6\n", std::nullopt},
      {"a count that is no number", "proc3 22 0 1 2 3 4 5 six 7\nproc4 3 0 4 x\n", std::nullopt},
      {"sums past 64 bits", "proc3 22 0 0 0 0 0 0 18446744073709551615 1\nproc4 3 0 1 1\n", std::nullopt},
      {"no client at all", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NFSCounters::parseKernelTable(c.text), c.expected) << c.what;
}

TEST(NFSCounters, Rate) {
  using R = NFSCounters::Rate;
  EXPECT_EQ(NFSCounters::rate({100, 50}, {160, 80}, 10), (R{6.0, 3.0}));
  EXPECT_EQ(NFSCounters::rate({100, 50}, {160, 80}, 0), std::nullopt);
  EXPECT_EQ(NFSCounters::rate({100, 50}, {160, 80}, -1), std::nullopt);
  EXPECT_EQ(NFSCounters::rate({100, 50}, {99, 80}, 10), std::nullopt);
  EXPECT_EQ(NFSCounters::rate({100, 50}, {160, 49}, 10), std::nullopt);
  EXPECT_EQ(NFSCounters::rate({0, 0}, {18446744073709551615ull, 0}, 1), (R{18446744073709551615.0, 0}));
}

}  // namespace network_drives_tests
}  // namespace ombrelith::core
