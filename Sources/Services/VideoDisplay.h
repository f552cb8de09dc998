#pragma once

#include "DecInfo.h"

// What the playback service needs of a video view. The view behind it lives on the main thread.
class VideoDisplay {
public:
    virtual ~VideoDisplay() = default;

    // Drops every picture still waiting (without touching them) and shows pictures from now on.
    // Callable from any thread.
    virtual void enableDisplay() = 0;
    // Shows the idle picture. Callable from any thread: once it returns, the view no longer
    // reads any record it was given, so the recording that owns them may be closed.
    virtual void disableDisplay() = 0;
    // Main thread. Queues the picture for the next redraw while display is on; the view gives
    // it back (giveBack) once it has been uploaded. Ignored while display is off.
    virtual void drawVideo(_DEC_INFO *info) = 0;
};
