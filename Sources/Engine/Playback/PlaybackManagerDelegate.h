#pragma once

#include "DecInfo.h"

#include <cstdint>

class PlaybackManager;

// What the play thread hands to its owner. Every call comes on the play thread; displayVideo
// may come while the channel's decoded queue is locked, so it returns quickly and never calls
// back into the manager's queue operations.
class PlaybackManagerDelegate {
public:
    virtual ~PlaybackManagerDelegate() = default;

    // Every channel has run out of frames at the end of the recording; repeated every 0.2 s
    // until playback is stopped.
    virtual void notifyPlaybackEnds(PlaybackManager *manager) = 0;
    // Show this picture now; its nChannel says which channel. Give it back (giveBack) once it is drawn.
    virtual void displayVideo(_DEC_INFO *info) = 0;
    // Queue these samples: 0 or more taken, negative no room yet (offered again later).
    virtual int32_t playSound(_DEC_INFO *info) = 0;
    // Called with false only: stop the sound and discard what it holds.
    virtual void playControl(bool play) = 0;
    // How long the sound taken and not yet played lasts: 0 when the output has run dry, -1
    // when there is none (the play thread then places sound by the records alone).
    virtual double soundQueuedSeconds() { return -1; }
};
