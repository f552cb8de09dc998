#include "PlaybackControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the requests did, in the order they did it.
struct Log {
    std::mutex lock;
    std::vector<std::string> lines;

    void add(const std::string &line)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
    }
    std::vector<std::string> copy()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
};

// Holds the owner inside a request until released, so that later requests queue up behind it.
struct Gate {
    std::promise<void> entered;
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();

    std::function<void()> request()
    {
        return [this] {
            entered.set_value();
            open.wait();
        };
    }
};

TEST(PlaybackControl, CarriesOutRequestsInOrderOnOneThreadOfItsOwn)
{
    Log log;
    std::set<std::thread::id> threads;
    std::mutex threadsLock;
    {
        PlaybackControl control;
        for (int i = 0; i < 50; ++i) {
            control.post([&, i] {
                log.add(std::to_string(i));
                std::lock_guard<std::mutex> guard(threadsLock);
                threads.insert(std::this_thread::get_id());
            });
        }
        control.waitUntilIdle();
    }
    const auto lines = log.copy();
    ASSERT_EQ(lines.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(lines[size_t(i)], std::to_string(i));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// Four quick "next" presses while the first open still runs: only the last open is carried
// out, with the requests made after it; the settings made meanwhile all hold.
TEST(PlaybackControl, AReplacingRequestDropsWhatWaitsForTheRecordingItReplaces)
{
    Log log;
    PlaybackControl control;
    Gate gate;
    control.postReplacing(gate.request());
    gate.entered.get_future().wait();
    control.post([&] { log.add("seek of the first"); });
    control.postSetting([&] { log.add("speed"); });
    for (int i = 2; i <= 4; ++i) {
        control.postReplacing([&, i] { log.add("open " + std::to_string(i)); });
        control.post([&, i] { log.add("play " + std::to_string(i)); });
    }
    control.postSetting([&] { log.add("brightness"); });
    gate.opened.set_value();
    control.waitUntilIdle();
    EXPECT_EQ(log.copy(), (std::vector<std::string>{"speed", "open 4", "play 4", "brightness"}));
}

// The owner's own stop, made inside a request, runs there and then and drops nothing queued.
TEST(PlaybackControl, AReplacingRequestMadeByTheOwnerRunsAtOnce)
{
    Log log;
    PlaybackControl control;
    Gate gate;
    control.post(gate.request());
    control.post([&] {
        control.postReplacing([&] { log.add("inner stop"); });
        log.add("after the inner stop");
    });
    control.post([&] { log.add("play"); });
    gate.opened.set_value();
    control.waitUntilIdle();
    EXPECT_EQ(log.copy(), (std::vector<std::string>{"inner stop", "after the inner stop", "play"}));
}

TEST(PlaybackControl, ShuttingDownFinishesTheRunningRequestAndDropsTheRest)
{
    Log log;
    auto control = std::make_unique<PlaybackControl>();
    Gate gate;
    control->post([&] {
        gate.entered.set_value();
        gate.open.wait();
        log.add("running");
    });
    control->post([&] { log.add("waiting"); });
    gate.entered.get_future().wait();
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.opened.set_value();
    });
    control.reset();
    release.join();
    EXPECT_EQ(log.copy(), (std::vector<std::string>{"running"}));
}

}  // namespace
