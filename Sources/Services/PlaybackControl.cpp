/*
 * Callers queue closures under _lock, and one worker loop takes them from the front and runs them
 * with the lock released. _busy and _exit, kept under the same lock, mark a running request and
 * the end of the loop. _changed wakes both the loop and waitUntilIdle.
 */
#include "PlaybackControl.h"

#include <algorithm>

PlaybackControl::PlaybackControl()
    : _thread(&PlaybackControl::thread_control, this)
{
}

PlaybackControl::~PlaybackControl()
{
    shutDown();
}

void PlaybackControl::shutDown()
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        _exit = true;
        _requests.clear();
    }
    _changed.notify_all();
    // A second call finds the thread already joined, and the owner thread cannot join itself.
    if (_thread.joinable() && !isOwnerThread())
        _thread.join();
}

void PlaybackControl::post(std::function<void()> request)
{
    enqueue(std::move(request), false, false);
}

void PlaybackControl::postReplacing(std::function<void()> request)
{
    if (isOwnerThread()) {
        request();
        return;
    }
    enqueue(std::move(request), true, false);
}

void PlaybackControl::postSetting(std::function<void()> request)
{
    enqueue(std::move(request), false, true);
}

void PlaybackControl::enqueue(std::function<void()> request, bool replacing, bool keep)
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        if (_exit)
            return;
        if (replacing) {
            // Kept settings stay in order: waiting seek, speed, play becomes speed, then the new
            // request.
            _requests.erase(std::remove_if(_requests.begin(), _requests.end(),
                                           [](const Request &waiting) { return !waiting.keep; }),
                            _requests.end());
        }
        _requests.push_back(Request{std::move(request), keep});
    }
    // notify_one could wake just a waitUntilIdle caller and leave the loop asleep.
    _changed.notify_all();
}

void PlaybackControl::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(_lock);
    _changed.wait(lock, [this] { return _exit || (_requests.empty() && !_busy); });
}

void PlaybackControl::thread_control()
{
    std::unique_lock<std::mutex> lock(_lock);
    for (;;) {
        _changed.wait(lock, [this] { return _exit || !_requests.empty(); });
        if (_exit)
            return;
        Request request = std::move(_requests.front());
        _requests.pop_front();
        // Set before unlocking, or waitUntilIdle could take the emptied queue for idle while the
        // request runs.
        _busy = true;
        lock.unlock();
        request.run();
        lock.lock();
        _busy = false;
        _changed.notify_all();
    }
}
