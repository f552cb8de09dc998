#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The one owner of what plays. Requests (open, play, pause, seek, stop, ...) are carried out one
// at a time, in the order they were made, on a thread of its own, so opening and stopping a
// recording may take as long as they need while the window goes on answering, and no two
// requests ever run at once. A request for the recording current when it was made is dropped
// if a request that replaces the recording (an open, a stop) was made after it.
class PlaybackControl {
public:
    PlaybackControl();
    ~PlaybackControl();
    // Drops what still waits, lets the running request finish and ends the thread; later
    // requests are dropped.
    void shutDown();
    PlaybackControl(const PlaybackControl &) = delete;
    PlaybackControl &operator=(const PlaybackControl &) = delete;

    // A request for the recording current now.
    void post(std::function<void()> request);
    // A request that replaces what plays: every request for the recording still waiting is
    // dropped. Made on the owner's own thread it runs at once, as part of the running request.
    void postReplacing(std::function<void()> request);
    // A request that holds for whatever plays (speed, picture); never dropped.
    void postSetting(std::function<void()> request);

    bool isOwnerThread() const { return std::this_thread::get_id() == _thread.get_id(); }
    // Waits until every request made so far has been carried out or dropped. For tools and
    // tests; a window never waits here.
    void waitUntilIdle();

private:
    struct Request {
        std::function<void()> run;
        bool keep = false;
    };

    void enqueue(std::function<void()> request, bool replacing, bool keep);
    void thread_control();

    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<Request> _requests;
    bool _busy = false;
    bool _exit = false;
    std::thread _thread;
};
