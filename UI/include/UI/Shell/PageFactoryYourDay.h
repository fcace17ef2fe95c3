#pragma once

// The Your Day sheets as the running app builds them: what they use, taken
// from the hub, and the comparison of two days shown over a window.

class QWidget;

namespace ombrelith::ui {

class AppServices;
struct YourDayServices;

YourDayServices yourDayServices(AppServices& hub);
// Opens the comparison sheet over `window` while the hub's comparison asks
// for it and none shows there yet.
void presentCompareSheet(AppServices& hub, QWidget& window);

}  // namespace ombrelith::ui
