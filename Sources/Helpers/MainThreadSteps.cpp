/*
 * Hands work to the owner's thread by matching each step put in a locked queue with one posted
 * call of runNext.
 */
#include "MainThreadSteps.h"

#include <QThread>

MainThreadSteps::MainThreadSteps(QObject *owner)
    : QObject(owner)
{
}

bool MainThreadSteps::isHere() const
{
    return QThread::currentThread() == thread();
}

void MainThreadSteps::run(std::function<void()> step)
{
    // A step run directly overtakes any still waiting in the queue.
    if (isHere())
        step();
    else
        queue(std::move(step));
}

void MainThreadSteps::queue(std::function<void()> step)
{
    {
        std::lock_guard<std::mutex> lock(_lock);
        _steps.push_back(std::move(step));
    }
    // Posted by name with nothing attached: one event per step.
    QMetaObject::invokeMethod(this, "runNext", Qt::QueuedConnection);
}

void MainThreadSteps::runNext()
{
    std::function<void()> step;
    {
        std::lock_guard<std::mutex> lock(_lock);
        if (_steps.empty())
            return;
        step = std::move(_steps.front());
        _steps.pop_front();
    }
    // Called with the lock released, so a step may itself queue another without deadlocking.
    step();
}
