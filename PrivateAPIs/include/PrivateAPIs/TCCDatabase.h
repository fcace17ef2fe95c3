#pragma once

// The privacy permissions apps hold or were refused, from the system's
// privacy databases: one in each user's home folder, one for the whole
// system. Either may be unreadable (reading them needs a privilege the app
// may not have, and this system may not have them at all); the answer then
// says which kinds of permission could not be seen instead of failing whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Privacy/PrivacyPermissions.h"

namespace ombrelith::privateapis {

struct TCCDatabase {
  TCCDatabase() = delete;

  // Relative to the home folder.
  static constexpr const char* userDatabase = "Library/Application Support/com.apple.TCC/TCC.db";
  static constexpr const char* systemDatabase = "/Library/Application Support/com.apple.TCC/TCC.db";

  // One row of the access table as read.
  struct Row {
    std::string service;  // "kTCCServiceCamera"...
    std::string client;   // a bundle identifier or a path
    int clientType = 0;   // 0 a bundle identifier, 1 a path
    int authValue = 0;    // 0 denied, 2 allowed; other values are dropped later
    std::optional<std::int64_t> lastModified;  // seconds since 1970
    std::optional<std::string> target;         // the indirect object; absent when NULL, empty or "UNUSED"
    friend bool operator==(const Row&, const Row&) = default;
  };

  // The user's database then the system's, combined; nothing when neither
  // could be read. The system database's place is a parameter so that tests
  // can point it elsewhere.
  static std::optional<core::PermissionsReading::Read> permissions(
      const std::filesystem::path& home, const std::filesystem::path& system = systemDatabase);

  // The rows of one database in table order; nothing when the file cannot
  // be opened (silently) or its access table not queried (logged). The file
  // is opened read-only and never written.
  static std::optional<std::vector<Row>> rows(const std::filesystem::path& database);

  // The permissions of the user's rows, then the system's, each permission
  // once (the first row wins), and the kinds whose database was unreadable;
  // nothing when neither was read.
  static std::optional<core::PermissionsReading::Read> merge(const std::optional<std::vector<Row>>& user,
                                                             const std::optional<std::vector<Row>>& system);
};

}  // namespace ombrelith::privateapis
