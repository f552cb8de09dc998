#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Lets a worker thread sleep until something it waits for may have changed, or until a deadline.
// Producers call notify() after changing shared state; a waiter takes a ticket before it looks at
// that state, so a change made between the look and the wait is never missed.
class WakeSignal {
public:
    using Clock = std::chrono::steady_clock;

    uint64_t ticket() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _generation;
    }

    void notify()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_generation;
        }
        _changed.notify_all();
    }

    // Returns true when woken by notify(), false when the deadline passed first.
    bool waitUntil(uint64_t ticket, Clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_until(lock, deadline, [&] { return _generation != ticket; });
    }

    bool waitFor(uint64_t ticket, double seconds)
    {
        return waitUntil(ticket, Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(seconds)));
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    uint64_t _generation = 0;
};
