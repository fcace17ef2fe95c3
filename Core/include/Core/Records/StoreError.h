#pragma once

// The one error a store of recorded history reports. Stores pass the failure
// of the database or of a file to their caller unchanged; callers log it and
// go on, or show describe() to the user.

#include <string>

namespace ombrelith::core {

struct StoreError {
  enum class Kind {
    database,               // the database refused; `code` is SQLite's extended result code
    fileWriteNoPermission,  // a file could not be created where the caller asked
    file,                   // reading or writing a file failed; `code` is the errno
  };

  Kind kind = Kind::database;
  int code = 0;
  std::string message;  // the underlying library's own words, when it gave any

  // The text for the user.
  std::string describe() const;

  friend bool operator==(const StoreError&, const StoreError&) = default;
};

}  // namespace ombrelith::core
