#pragma once

// Preference changes made on a worker thread (the sound server's, which saves
// per-app volumes) reach observers on the interface thread as queued calls on
// its event loop, so a pane or the tray never runs on the worker while the
// interface thread is tearing its view down.

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

// Gives `store` a delivery onto the event loop of each thread that subscribes
// with one: the application's main thread, or a QThread inside its loop.
// Other threads hear changes on the writing thread, as before. A subscription
// on the main thread must end before the application object does.
void deliverPreferenceChangesOnSubscribingThreads(core::Preferences& store);

}  // namespace ombrelith::ui
