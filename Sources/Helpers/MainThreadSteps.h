#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Runs steps on the thread its owner lives on (the main thread for a window or a view): at once
// when asked there, otherwise queued for it. Each queued step is posted as an event of its own
// and runs where that event falls, so steps keep their order among themselves and among the
// owner's other events. The steps cross under a lock of their own rather than inside Qt's posted
// event, whose locks a thread checker cannot follow. Steps still waiting when the owner goes are
// dropped with it.
class MainThreadSteps : public QObject {
    Q_OBJECT
public:
    explicit MainThreadSteps(QObject *owner);

    // Whether the caller runs on the owner's thread.
    bool isHere() const;
    // Runs step now when called on the owner's thread, elsewhere queues it.
    void run(std::function<void()> step);
    // Queues step for the owner's thread, even when called there.
    void queue(std::function<void()> step);

private:
    Q_INVOKABLE void runNext();

    std::mutex _lock;
    std::deque<std::function<void()>> _steps;
};
