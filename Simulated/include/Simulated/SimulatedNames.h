#pragma once

// Every name the demonstration gives its invented computer, as a Linux
// desktop shows them: the apps with their desktop ids and processes, the
// root file system's label, the drive, the graphics, the processor's core
// level, the network interfaces and the charger. Every simulated source and
// every demonstration screen reads its names here, so all pages name the
// same things; the figures, seeds and shapes stay with their sources.

#include <array>
#include <cstdint>
#include <string_view>

namespace ombrelith::simulated::SimulatedNames {

struct App {
  std::string_view id;    // the desktop id, standing in for the bundle id
  std::string_view name;  // the desktop entry's Name
  std::string_view path;  // the desktop entry, the icon's key
};

// The apps in the catalog's order, and the machine's own processes last.
inline constexpr App browser{"org.mozilla.firefox", "Firefox", "/usr/share/applications/org.mozilla.firefox.desktop"};
inline constexpr std::array<std::string_view, 4> browserProcesses{"firefox", "Socket Process", "Isolated Web Content",
                                                                  "Isolated Web Content"};
// The streaming player from its maker's package; its helpers carry its name.
inline constexpr App streaming{"spotify", "Spotify", "/usr/share/applications/spotify.desktop"};
inline constexpr std::array<std::string_view, 3> streamingProcesses{"spotify", "spotify", "spotify"};
inline constexpr App ide{"code", "Visual Studio Code", "/usr/share/applications/code.desktop"};
inline constexpr std::array<std::string_view, 4> ideProcesses{"code", "clangd", "cc1plus", "ninja"};
inline constexpr App editor{"jetbrains-idea", "IntelliJ IDEA", "/usr/share/applications/jetbrains-idea.desktop"};
inline constexpr std::array<std::string_view, 4> editorProcesses{"idea", "fsnotifier", "java", "java"};
inline constexpr App terminal{"org.gnome.Terminal", "Terminal", "/usr/share/applications/org.gnome.Terminal.desktop"};
inline constexpr std::array<std::string_view, 5> terminalProcesses{"gnome-terminal-server", "bash", "node", "node",
                                                                   "python3"};
inline constexpr App music{"org.gnome.Rhythmbox3", "Rhythmbox", "/usr/share/applications/org.gnome.Rhythmbox3.desktop"};
inline constexpr std::array<std::string_view, 3> musicProcesses{"rhythmbox", "rhythmbox-metadata",
                                                                "gst-plugin-scanner"};
inline constexpr App files{"org.gnome.Nautilus", "Files", "/usr/share/applications/org.gnome.Nautilus.desktop"};
inline constexpr std::array<std::string_view, 1> filesProcesses{"nautilus"};
// The system's row: a kernel thread, the display server, the file indexer
// and the init process.
inline constexpr std::array<std::string_view, 4> systemProcesses{"kswapd0", "Xorg", "tracker-miner-fs-3", "systemd"};
// The file indexer as a report names it.
inline constexpr std::string_view indexer = "tracker-miner-fs-3";
inline constexpr std::string_view indexerID = "org.freedesktop.Tracker3.Miner.Files";

// Apps that are not running now but appear in the history: the chat and
// mail apps, the calendar and weather that send notifications, the chat app
// also in front and on the microphone; the video recorder and the camera
// app on the camera, the video calls on both, the sound recorder on the
// microphone.
inline constexpr App chat{"org.telegram.desktop", "Telegram Desktop",
                          "/usr/share/applications/org.telegram.desktop.desktop"};
inline constexpr App mail{"thunderbird", "Thunderbird", "/usr/share/applications/thunderbird.desktop"};
inline constexpr std::string_view calendarID = "org.gnome.Calendar";
inline constexpr std::string_view weatherID = "org.gnome.Weather";
inline constexpr std::string_view videoRecorderID = "com.obsproject.Studio";
inline constexpr std::string_view cameraID = "org.gnome.Snapshot";
inline constexpr App calls{"Zoom", "Zoom", "/usr/share/applications/Zoom.desktop"};
inline constexpr std::string_view soundRecorderID = "org.gnome.SoundRecorder";

// The demonstration user's home folder, the folder of their projects and
// Homebrew's prefix on Linux, where its services keep their data.
inline constexpr std::string_view home = "/home/demo";
inline constexpr std::string_view projectsFolder = "/home/demo/code";
inline constexpr std::string_view homebrewPrefix = "/home/linuxbrew/.linuxbrew";

// The root file system with its label, and a second drive mounted as a
// removable one is.
inline constexpr std::string_view rootLabel = "System";
inline constexpr std::string_view rootFileSystem = "ext4";
inline constexpr std::string_view archivePath = "/media/demo/Archive";
// The internal NVMe drive's model.
inline constexpr std::string_view driveModel = "Samsung SSD 990 PRO 1TB";
// The processor's graphics, and its cores: eight of one kind with two
// threads each, which the kernel does not tell apart, so the live reader
// names one level "CPU" with every logical CPU in it.
inline constexpr std::string_view gpuName = "AMD Radeon 780M Graphics";
inline constexpr std::string_view coreLevel = "CPU";
inline constexpr std::int64_t logicalCPUs = 16;
// The primary network interface, on Wi-Fi.
inline constexpr std::string_view wifiInterface = "wlp2s0";
// The charging port and the built-in sound output.
inline constexpr std::string_view chargerPort = "USB-C charging port";
inline constexpr std::string_view speakers = "Built-in Audio Analog Stereo";

}  // namespace ombrelith::simulated::SimulatedNames
