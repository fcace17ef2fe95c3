#pragma once

// The status image: the six metric tabs' headline cards in two rows of three
// and a footer naming the app, the computer and when the image was made,
// rendered 900 points wide at scale 2 (1,800 pixels) in the scheme of the
// window that asks. The toolbar's Share menu copies it to the clipboard or
// saves it to Downloads; each says how it went in a toast.

#include <QByteArray>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "UI/Foundation/Required.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class LiveMetrics;

// What the status image's actions use of the app: the live figures the
// image shows and the toast that says how it went.
struct ReportsServices {
  LiveMetrics& metrics;
  Required<std::function<void(const std::string& text)>> showToast;
};

class StatusImageView : public QWidget {
 public:
  StatusImageView(LiveMetrics& metrics, std::string macModel, std::string chip, core::Date date,
                  QWidget* parent = nullptr);
};

struct ShareActions {
  ShareActions() = delete;

  static constexpr int imageWidth = 900;
  static constexpr double imageScale = 2;

  // None before the first snapshot or when rendering fails.
  static std::optional<QByteArray> statusImagePNG(LiveMetrics& metrics, ColorScheme scheme);
  // "Image copied." or "Couldn't make the image."
  static void copyStatusImage(const ReportsServices& services, ColorScheme scheme);
  // "Saved “<name>” to Downloads." (and the file shown) or why not.
  static void saveStatusImageToDownloads(const ReportsServices& services, ColorScheme scheme);
};

}  // namespace ombrelith::ui
