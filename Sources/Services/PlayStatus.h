#pragma once

#include <cstdint>

// The playback manager's playStatus as the window sees it.
enum class PlayStatus : int32_t {
    stop = 0,
    play = 1,
    pause = 2,
};

// Any value the manager does not define counts as stopped.
inline PlayStatus playStatusFrom(int32_t value)
{
    switch (value) {
    case 1:
        return PlayStatus::play;
    case 2:
        return PlayStatus::pause;
    default:
        return PlayStatus::stop;
    }
}
