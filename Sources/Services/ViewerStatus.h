#pragma once

// What the main window is doing. It lives with the services because the playback service
// assigns it to its delegate.
enum class ViewerStatus {
    unloaded,  // the recordings list is empty
    load,      // recordings are listed; none is playing
    playing,   // a recording is open and playback has been started (it may be paused)
};
