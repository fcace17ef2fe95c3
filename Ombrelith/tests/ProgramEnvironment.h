#pragma once

// The environment the program's tests start it in: a home, runtime and XDG
// folders of the test's own, a fixed locale and zone, the sanitizer's options
// passed on, and the offscreen platform when it is to have a display.

#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>
#include <filesystem>

namespace ombrelith::shell::testing_support {

inline QProcessEnvironment programEnvironment(const std::filesystem::path& home, const std::filesystem::path& runtime,
                                              bool display = true) {
  const auto text = [](const std::filesystem::path& path) { return QString::fromStdString(path.string()); };
  QProcessEnvironment env;
  env.insert("HOME", text(home));
  env.insert("XDG_RUNTIME_DIR", text(runtime));
  env.insert("XDG_DATA_HOME", text(home / "data"));
  env.insert("XDG_CONFIG_HOME", text(home / "config"));
  env.insert("XDG_CACHE_HOME", text(home / "cache"));
  env.insert("LC_ALL", "C.UTF-8");
  env.insert("TZ", "UTC");
  const auto sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
  if (!sanitizer.isEmpty()) env.insert("ASAN_OPTIONS", sanitizer);
  if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

}  // namespace ombrelith::shell::testing_support
