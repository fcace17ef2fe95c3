#pragma once

// One alert that fired: which rule, for which app, when, and the texts that
// were shown. The alert engine makes one per firing; the alert log keeps it.

#include <functional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Foundation/UUID.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Rules/AlertRule.h"

namespace ombrelith::core {

struct Alert {
  UUID id;  // new for every firing
  AlertRule rule = AlertRule::highCPU;
  AppIdentity app;
  Date firedAt;
  std::string title;  // as shown
  std::string body;   // as shown

  friend bool operator==(const Alert&, const Alert&) = default;
};
OMBRELITH_RECORD(Alert, id, rule, app, firedAt, title, body);

OMBRELITH_JSON_CODING(Alert);

}  // namespace ombrelith::core
