#include "BackgroundWork.h"

#include "ThreadPriority.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {

QThreadPool *g_pool = nullptr;

// Before the application object goes, while the work's replies still have it to go to.
void endPool()
{
    if (!g_pool)
        return;
    g_pool->waitForDone();
    delete g_pool;
    g_pool = nullptr;
}

}  // namespace

void runInBackground(std::function<void()> work)
{
    if (!g_pool) {
        g_pool = new QThreadPool;
        qAddPostRoutine(endPool);
    }
    g_pool->start([work = std::move(work)] {
        lowerThreadPriority();
        work();
    });
}
