#pragma once

// The error with which the stores of recorded privacy activity (sensor
// changes, delivered notifications) report a failed read or write.

#include <string>

namespace ombrelith::core {

struct PrivacyStoreError {
  std::string message;  // what the store reported, for the log
  std::string describe() const { return message; }
  friend bool operator==(const PrivacyStoreError&, const PrivacyStoreError&) = default;
};

}  // namespace ombrelith::core
