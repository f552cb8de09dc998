#pragma once

#include "DecInfo.h"

// What the playback service needs of a video view. The view behind it lives on the main thread.
class VideoDisplay {
public:
    virtual ~VideoDisplay() = default;

    // Shows pictures from now on; nothing changes when display is on already. Callable from any
    // thread.
    virtual void enableDisplay() = 0;
    // Shows the idle picture and gives back the picture still waiting. Callable from any thread:
    // once it returns, the view no longer reads any record it was given, so the recording that
    // owns them may be closed.
    virtual void disableDisplay() = 0;
    // Main thread. Every picture handed over goes back to its decoder (giveBack) exactly once,
    // shown or not: a claim never given back keeps its decoders open until the recording closes.
    // While display is on the view queues it for the next redraw and gives it back once uploaded
    // (or once a newer one replaces it); while display is off it gives it back at once.
    virtual void drawVideo(_DEC_INFO *info) = 0;
};
