#pragma once

// Software updates. The distribution's package manager updates Ombrelith, so
// no build carries an update feed and a signing key, and the app has no
// updater of its own: no controller, no "Check for Updates…", and a check
// asked for anyway does nothing.

namespace ombrelith::shell {

class Updates {
 public:
  // The one wrapper, made on first use; making it logs once that updates
  // are not configured.
  static Updates& shared();

  // Whether a controller exists: never in these builds.
  bool configured() const { return false; }
  // A user-initiated check: without a controller, nothing (and no log).
  void checkForUpdates() {}

 private:
  Updates();
};

}  // namespace ombrelith::shell
