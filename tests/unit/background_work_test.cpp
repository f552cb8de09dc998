#include "BackgroundWork.h"
#include "ThreadPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

namespace {

// Work started for a window runs below the thread that started it, and leaves that thread's
// own priority alone; several pieces at once all run low.
TEST(BackgroundWork, RunsBelowTheThreadThatStartsIt)
{
    const int caller = threadNiceValue();
    std::vector<std::promise<int>> seen(4);
    for (std::promise<int> &promise : seen)
        runInBackground([&promise] { promise.set_value(threadNiceValue()); });
    for (std::promise<int> &promise : seen) {
        std::future<int> nice = promise.get_future();
        ASSERT_EQ(nice.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(nice.get(), std::min(19, caller + 10));
    }
    EXPECT_EQ(threadNiceValue(), caller);
}

}  // namespace
