#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrelith::core {
namespace shown_texts_tests {

namespace fs = std::filesystem;

// The text of every string literal in a C++ source, escapes left as written;
// comments, character literals and preprocessor lines (the #include names)
// are skipped.
std::vector<std::string> stringLiterals(std::string_view source) {
  std::vector<std::string> literals;
  std::size_t i = 0;
  const auto skipTo = [&](std::string_view end) {
    const auto found = source.find(end, i);
    i = found == std::string_view::npos ? source.size() : found + end.size();
  };
  // Only these characters can start a comment, a literal or a directive.
  while ((i = source.find_first_of("/#'\"", i)) != std::string_view::npos) {
    const char c = source[i];
    if (source.substr(i, 2) == "//") {
      skipTo("\n");
    } else if (source.substr(i, 2) == "/*") {
      skipTo("*/");
    } else if (c == '#' && (i == 0 || source[i - 1] == '\n')) {
      skipTo("\n");
    } else if (c == '\'') {
      // A digit separator (4'096) is no character literal; a prefix (u'x') is.
      std::size_t word = i;
      while (word > 0 && (std::isalnum(static_cast<unsigned char>(source[word - 1])) || source[word - 1] == '_'))
        --word;
      ++i;
      if (word < i - 1 && std::isdigit(static_cast<unsigned char>(source[word]))) continue;
      while (i < source.size() && source[i] != '\'') i += source[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '"' && i > 0 && source[i - 1] == 'R') {
      const auto open = source.find('(', i);
      if (open == std::string_view::npos) break;
      const std::string end = ")" + std::string(source.substr(i + 1, open - i - 1)) + "\"";
      const auto close = source.find(end, open);
      if (close == std::string_view::npos) break;
      literals.emplace_back(source.substr(open + 1, close - open - 1));
      i = close + end.size();
    } else if (c == '"') {
      std::string text;
      for (++i; i < source.size() && source[i] != '"'; ++i) {
        if (source[i] == '\\') text += source[i++];
        text += source[i];
      }
      ++i;
      literals.push_back(std::move(text));
    } else {
      ++i;
    }
  }
  return literals;
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first name of Apple's machine, system, file manager or company that a
// text says, or nothing. "Mac", "Finder" and "Apple" count as whole words
// ("MacReport", "iMac" are other words); "macOS" counts anywhere.
std::string_view appleWord(std::string_view text) {
  for (std::string_view word : {"Mac", "Finder", "Apple"}) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      const bool starts = at == 0 || !isWordCharacter(text[at - 1]);
      const bool ends = at + word.size() == text.size() || !isWordCharacter(text[at + word.size()]);
      if (starts && ends) return word;
    }
  }
  if (text.find("macOS") != std::string_view::npos) return "macOS";
  return {};
}

// The first of the Mac's own notations a text uses, or nothing: a modifier
// key's symbol (as written or as an escape), the "menu bar" where the tray
// is meant, the "Bundle ID" of an app and a power "assertion".
std::string_view macNotation(std::string_view text) {
  for (std::string_view symbol : {"\u2303", "\u2325", "\u21E7", "\u2318", "\\u2303", "\\u2325", "\\u21E7", "\\u21e7",
                                  "\\u2318", "Bundle ID", "assertion"})
    if (text.find(symbol) != std::string_view::npos) return symbol;
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("menu bar") != std::string::npos) return "menu bar";
  return {};
}

// The first macOS facility or Apple product a text names, or nothing: none
// of them is on a Linux desktop, so a text naming one states a fact that is
// untrue here. Single words count as whole words, where a dot before them
// makes them part of an identifier ("com.apple.Safari" is no text); the
// phrases count anywhere.
std::string_view macFact(std::string_view text) {
  for (std::string_view word : {"APFS", "iCloud", "AirPods", "AirPlay", "AirDrop", "Safari", "Xcode", "iMac", "MacBook"}) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      const bool starts = at == 0 || (!isWordCharacter(text[at - 1]) && text[at - 1] != '.');
      const bool ends = at + word.size() == text.size() || !isWordCharacter(text[at + word.size()]);
      if (starts && ends) return word;
    }
  }
  for (std::string_view phrase :
       {"Time Machine", "Power Nap", "Full Disk Access", "Input Monitoring", "Gatekeeper", "System Integrity Protection",
        "Touch ID", "Magic Keyboard", "Magic Mouse", "Magic Trackpad", "Photos library", "Mac mini",
        "Personal Hotspot", "Low Data Mode", "iPhone's hotspot"})
    if (text.find(phrase) != std::string_view::npos) return phrase;
  return {};
}

// The first of the Mac's own apps, or of a hybrid processor's kinds of core,
// that a text names, or nothing. The demonstration once showed these on a
// Linux desktop (a chat history in Messages, FaceTime calls, Photo Booth on
// the camera, Podcasts in the app list, efficiency cores on a processor whose
// cores are all of one kind); a text may name them only where it is read
// from what the computer has. Words count as whole words, as in macFact, where
// a slash beside them also makes them part of a path ("Library/Messages/" is
// a folder looked for); the phrases count anywhere.
std::string_view macApp(std::string_view text) {
  for (std::string_view word : {"Messages", "FaceTime", "Podcasts", "QuickTime"}) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      const bool starts = at == 0 || (!isWordCharacter(text[at - 1]) && text[at - 1] != '.' && text[at - 1] != '/');
      const bool ends = at + word.size() == text.size() ||
                        (!isWordCharacter(text[at + word.size()]) && text[at + word.size()] != '/');
      if (starts && ends) return word;
    }
  }
  for (std::string_view phrase : {"Photo Booth", "Voice Memos", "Efficiency cores", "Performance cores"})
    if (text.find(phrase) != std::string_view::npos) return phrase;
  return {};
}

// Texts that name Apple's products as data, not as the computer, system or
// file manager the user has. Each is a source file (from the checkout's top)
// and one of its literals.
const std::set<std::pair<std::string, std::string>>& keptAsData() {
  static const std::set<std::pair<std::string, std::string>> kept = {
      // Certificate names a code signature is matched against.
      {"Core/src/Privacy/CodeSigner.cpp", "Apple Mac OS Application Signing"},
      {"Core/src/Privacy/CodeSigner.cpp", "Apple Development: "},
      {"Core/src/Privacy/CodeSigner.cpp", "Mac Developer: "},
      {"Core/src/Privacy/CodeSigner.cpp", "macOS Software Signing"},
      {"Core/src/Privacy/CodeSigner.cpp", "Apple "},
      // The stored id of a system update ("macOS@26.1").
      {"Core/include/Core/Devices/InstalledUpdate.h", "macOS"},
      // The processor brand the fallback sensor family is chosen by.
      {"Sensors/src/SensorKeys.cpp", "Apple silicon"},
      // A system program's folder, matched against executable paths.
      {"Grouping/src/AppResolution.cpp", "/Library/Apple/"},
      // Descriptions keyed by the names of Apple's own programs, shown only
      // for a process of that name.
      {"Core/src/Devices/SystemProcessDescriptions.cpp", "Checking for or downloading macOS updates"},
      {"Projects/src/OpenPorts.cpp", "Continuity and Handoff between your Apple devices."},
      {"Core/src/Devices/SystemProcessDescriptions.cpp", "Time Machine backing up"},
      {"Core/src/Devices/SystemProcessDescriptions.cpp", "iCloud syncing"},
      {"Core/src/Devices/SystemProcessDescriptions.cpp", "AirDrop, Handoff and Continuity"},
      {"Core/src/Devices/SystemProcessDescriptions.cpp", "A web page in Safari or an app"},
      {"Core/src/Devices/SystemProcessDescriptions.cpp", "iCloud Photos syncing"},
      {"Core/src/Devices/SystemProcessDescriptions.cpp", "Messages"},
      // Process names and program paths that processes are recognised by.
      {"Core/src/Records/BrowserProcessKind.cpp", "Safari Web Content"},
      {"Core/src/Records/BrowserProcessKind.cpp", "Safari Graphics and Media"},
      {"Core/src/Records/BrowserProcessKind.cpp", "Safari Networking"},
      {"Projects/src/CodeSignatures.cpp", "Safari"},
      {"Projects/src/CodeSignatures.cpp", "Xcode"},
      {"Grouping/src/AppResolution.cpp", "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app"},
      {"Grouping/src/AppResolution.cpp", "/Applications/Xcode.app"},
      {"Grouping/src/AppResolution.cpp", "Xcode"},
      // Folders of Apple's apps that are looked for in the home folder, and
      // the names the files found there are shown under.
      {"Storage/src/LiveStorageScanner.cpp", "/Library/Safari"},
      {"Storage/src/ProjectSpace.cpp", "/Library/Developer/Xcode/DerivedData"},
      {"Storage/src/ProjectSpace.cpp", "Xcode DerivedData"},
      {"Storage/src/ProjectSpace.cpp",
       "Xcode's build products and index for this project. The next build and indexing are slower."},
      {"UI/src/Pages/Storage/CloudFoldersModel.cpp", "iCloud Drive"},
      {"UI/src/Pages/Storage/PurgeableModel.cpp", "iCloud Drive"},
      // A Photos library copied from a Mac into Pictures, shown as what it is.
      {"UI/src/Pages/Storage/PhotosLibraryModel.cpp", "Photos library: %@ on this computer"},
      {"UI/src/Pages/Storage/PhotosLibraryModel.cpp", "Photos library: on another drive, not measured yet"},
      {"UI/src/Pages/Storage/PhotosLibraryModel.cpp", "Photos library: Ombrelith can't read its folders to measure it"},
      // Messages attachments found in a Mac's home folder copied here: the
      // line, the checkup's suggestion and the sheet they open, all over
      // files the computer has.
      {"Core/src/Rules/CheckupCleanup.cpp", "Messages attachments older than a year: %@"},
      {"UI/src/Pages/Storage/ReclaimableCard.cpp", "Messages attachments older than a year"},
      {"UI/src/Pages/Storage/MessagesCleanupSheet.cpp", "Messages Attachments"},
      {"UI/src/Pages/Storage/MessagesCleanupSheet.cpp",
       "These are this computer's copies of photos, videos and files from Messages. Moving "},
      {"UI/src/Pages/Storage/MessagesCleanupSheet.cpp", "Ombrelith can't read Messages' folder"},
      {"UI/src/Pages/Storage/MessagesCleanupSheet.cpp", "No Messages attachments on this computer"},
      // The kinds of core the kernel names on a hybrid processor (cpu_core,
      // cpu_atom), shown only for such a processor.
      {"UI/src/Foundation/MetricFigures.cpp", "Performance cores (%lld)"},
      {"UI/src/Foundation/MetricFigures.cpp", "Efficiency cores (%lld)"},
      // A browser's name, shown for extensions found in its own folder.
      {"Core/src/Privacy/Extensions.cpp", "Safari"},
      // A stored raw value.
      {"Core/include/Core/Slowdown/SlowdownCause.h", "iCloud"},
      // The marketing names a model identifier's family stands for (an
      // Intel Mac running Linux reports "Macmini8,1"): the user's own
      // computer, read from its firmware.
      {"Export/src/MacModel.cpp", "Mac mini"},
      {"Export/src/MacModel.cpp", "Mac Pro"},
      {"Export/src/MacModel.cpp", "MacBook Pro"},
      {"Export/src/MacModel.cpp", "MacBook Air"},
      {"Export/src/MacModel.cpp", "MacBook"},
      {"Export/src/MacModel.cpp", "iMac"},
      {"Export/src/MacModel.cpp", "iMac Pro"},
      // The demonstration's made-up machine, apps, devices and files.
      {"Simulated/src/SimulatedSecurity.cpp", "com.apple.ManagedSettings.macOS.00000000-0000-4000-8000-000000000001"},
      {"Storage/src/SimulatedStorage.cpp", "macOS 27 beta.ipsw"},
      {"Projects/src/DevDevices.cpp", "Apple Watch Series 11 (46mm)"},
  };
  return kept;
}

// Texts of the block shown only where the system keeps other apps' files
// from this one until it is given access, which Linux never does: the
// storage map's access explainer.
const std::set<std::pair<std::string, std::string>>& neverShownHere() {
  static const std::set<std::pair<std::string, std::string>> unreachable = {
      {"UI/src/Pages/Storage/FullDiskAccessExplainer.cpp",
       "Without it, %@ hides Mail, Messages, Safari, and other apps' data, and asks about Desktop, Documents, and "},
      {"UI/src/Pages/Storage/FullDiskAccessExplainer.cpp", "Full Disk Access gives a complete map"},
  };
  return unreachable;
}

TEST(ShownTexts, TheLiteralReaderFindsTextsOnly) {
  const std::string source = R"cpp(#include "Finder.h"
                                   // the Mac in a comment
                                   /* and macOS here */
                                   const int size = 4'096;
                                   const char16_t space = u' ';
                                   const char quote = '"';
                                   auto a = uiText(
                                       "Why is my "
                                       "Mac slow?");
                                   auto b = R"x(raw "Apple")x";
  )cpp";
  EXPECT_EQ(stringLiterals(source), (std::vector<std::string>{"Why is my ", "Mac slow?", "raw \"Apple\""}));
  struct Case {
    std::string_view text;
    std::string_view word;
  };
  const Case cases[] = {{"Why is my Mac slow?", "Mac"},
                        {"Your Next Mac\\u2026", "Mac"},
                        {"the way Finder counts", "Finder"},
                        {"your Apple devices", "Apple"},
                        {"macOS's measure", "macOS"},
                        {"MacReport", ""},
                        {"An iMac", ""},
                        {"FinderFiles.h", ""},
                        {"com.apple.Safari", ""},
                        {"MAC address", ""}};
  for (const auto& c : cases) EXPECT_EQ(appleWord(c.text), c.word) << c.text;
  const Case notations[] = {{"Or press \u2303\u2325K again.", "\u2303"},
                            {"Or press \\u2303\\u2325K again.", "\\u2303"},
                            {"Customize Menu Bar\\u2026", "menu bar"},
                            {"Menu bar window", "menu bar"},
                            {"Time,App,Bundle ID", "Bundle ID"},
                            {"Stay Awake: assertion refused", "assertion"},
                            {"Customize Tray\\u2026", ""},
                            {"Ctrl+Alt+K", ""}};
  for (const auto& c : notations) EXPECT_EQ(macNotation(c.text), c.word) << c.text;
  const Case facts[] = {{"Includes APFS snapshots.", "APFS"},
                        {"iCloud's folder", "iCloud"},
                        {"Local Time Machine snapshots", "Time Machine"},
                        {"AirPods Pro", "AirPods"},
                        {"Xcode, simulators", "Xcode"},
                        {"An iMac has", "iMac"},
                        {"a MacBook Air", "MacBook"},
                        {"Magic Trackpad", "Magic Trackpad"},
                        {"com.apple.Safari", ""},
                        {"APFSPhysicalStores", ""},
                        {"Snapshots are counted in Used", ""},
                        {"btrfs snapshots", ""}};
  for (const auto& c : facts) EXPECT_EQ(macFact(c.text), c.word) << c.text;
  const Case apps[] = {{"Messages", "Messages"},
                       {"a FaceTime call", "FaceTime"},
                       {"Photo Booth used the camera", "Photo Booth"},
                       {"Podcasts", "Podcasts"},
                       {"Efficiency cores (%lld)", "Efficiency cores"},
                       {"com.apple.FaceTime", ""},
                       {"Library/Messages/Attachments", ""},
                       {"error messages", ""},
                       {"MessagesCleanup", ""},
                       {"CPU cores (%lld)", ""},
                       {"gnome-podcasts", ""}};
  for (const auto& c : apps) EXPECT_EQ(macApp(c.text), c.word) << c.text;
}

// Every text in the program's sources (each module's src and include) says
// "computer", the system's name, or the desktop's own app where Apple's
// would be named, except the texts kept as data above.
TEST(ShownTexts, NoTextNamesAMacOrMacOS) {
  const fs::path top = OMBRELITH_SOURCE_DIR;
  std::vector<std::string> found;
  std::size_t files = 0;
  for (const auto& module : fs::directory_iterator(top)) {
    if (!module.is_directory() || !fs::exists(module.path() / "CMakeLists.txt")) continue;
    for (const char* part : {"src", "include"}) {
      if (!fs::is_directory(module.path() / part)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(module.path() / part)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Most files name none of them anywhere: no need to read their texts.
        if (std::ranges::none_of(
                std::initializer_list<std::string_view>{"Mac", "macOS", "Finder", "Apple", "\u2303", "\u2325", "\u21E7",
                                                        "\u2318", "\\u2", "enu bar", "enu Bar", "Bundle ID",
                                                        "assertion", "APFS", "iCloud", "Time Machine", "Power Nap",
                                                        "Full Disk Access", "Input Monitoring", "Gatekeeper",
                                                        "System Integrity", "Touch ID", "Air", "Magic ", "Photos library",
                                                        "Safari", "Xcode", "Personal Hotspot", "Messages",
                                                        "FaceTime", "Podcasts", "QuickTime", "Photo Booth",
                                                        "Voice Memos", " cores", "Low Data Mode", "iPhone"},
                [&source](std::string_view word) { return source.find(word) != std::string::npos; }))
          continue;
        const auto file = entry.path().lexically_relative(top).generic_string();
        for (const auto& text : stringLiterals(source))
          if ((!appleWord(text).empty() || !macNotation(text).empty() || !macFact(text).empty() ||
               !macApp(text).empty()) &&
              !keptAsData().contains({file, text}) && !neverShownHere().contains({file, text}))
            found.push_back(file + ": " + text);
      }
    }
  }
  EXPECT_GT(files, 500u) << "the sources were not found under " << top;
  std::ostringstream list;
  for (const auto& line : found) list << "\n  " << line;
  EXPECT_TRUE(found.empty())
      << "Texts that name Apple's machine, system, apps or facilities, or use its notations:" << list.str();
}

// The demonstration's invented computer is a Linux desktop: its apps are
// known by desktop ids and desktop entries, never by a Mac app's bundle id or
// bundle ("com.apple.MobileSMS", "/System/Applications/Messages.app"), which
// the pages would show as they stand where no desktop entry names them. The
// only Apple ids it holds are the payload types of its configuration
// profiles, which the profiles card turns into words.
TEST(ShownTexts, TheDemonstrationNamesNoMacApp) {
  const fs::path top = OMBRELITH_SOURCE_DIR;
  const std::set<std::string> payloadTypes{"com.apple.webcontent-filter", "com.apple.wifi.managed",
                                           "com.apple.security.root"};
  std::vector<std::string> found;
  std::size_t files = 0;
  for (const char* part : {"Simulated/src", "Simulated/include"}) {
    for (const auto& entry : fs::recursive_directory_iterator(top / part)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const auto& text : stringLiterals(source)) {
        const bool appleID = text.find("com.apple.") != std::string::npos && !payloadTypes.contains(text);
        const bool bundle = text.find("/Applications/") != std::string::npos || text.ends_with(".app") ||
                            text.find(".app/") != std::string::npos;
        if (appleID || bundle || !macApp(text).empty())
          found.push_back(entry.path().lexically_relative(top).generic_string() + ": " + text);
      }
    }
  }
  EXPECT_GT(files, 20u) << "the demonstration's sources were not found under " << top;
  std::ostringstream list;
  for (const auto& line : found) list << "\n  " << line;
  EXPECT_TRUE(found.empty()) << "Mac apps in the demonstration:" << list.str();
}

}  // namespace shown_texts_tests
}  // namespace ombrelith::core
