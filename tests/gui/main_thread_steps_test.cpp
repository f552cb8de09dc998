/*
 * Checks the order and the thread in which MainThreadSteps carries out the functions handed to it.
 * On the owner's thread run() calls at once, while queue() waits for the event loop; from another
 * thread run() has to wait as well. The tests hold the loop back, then turn it and compare what
 * was recorded.
 */
#include "MainThreadSteps.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <mutex>
#include <thread>
#include <vector>

class MainThreadStepsTest : public QObject
{
    Q_OBJECT

private slots:
    void runsAtOnceOnItsOwnThreadAndQueuesWhenAsked()
    {
        QObject owner;
        auto *steps = new MainThreadSteps(&owner);
        QVERIFY(steps->isHere());
        QStringList done;
        steps->run([&] { done << "run"; });
        steps->queue([&] { done << "queued"; });
        QCOMPARE(done, QStringList{"run"});
        QCoreApplication::processEvents();
        QCOMPARE(done, (QStringList{"run", "queued"}));
    }

    // Each step keeps its place among the owner's other events, as a posted call of its own would.
    void queuedStepsKeepTheirPlaceAmongOtherEvents()
    {
        QObject owner;
        auto *steps = new MainThreadSteps(&owner);
        QStringList done;
        steps->queue([&] { done << "first step"; });
        // Posted between the two steps. If waiting steps were gathered and run together at the
        // first event, the second step would overtake this one.
        QMetaObject::invokeMethod(&owner, [&] { done << "other event"; }, Qt::QueuedConnection);
        steps->queue([&] { done << "second step"; });
        QCoreApplication::processEvents();
        QCOMPARE(done, (QStringList{"first step", "other event", "second step"}));
    }

    void stepsFromOtherThreadsRunOnTheOwnersThreadInTheirOrder()
    {
        QObject owner;
        auto *steps = new MainThreadSteps(&owner);
        constexpr int kThreads = 3;
        constexpr int kSteps = 200;
        std::vector<std::vector<int>> seen(kThreads);
        int elsewhere = 0;
        int hereFromThreads = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                if (steps->isHere())
                    ++hereFromThreads;
                for (int i = 0; i < kSteps; ++i) {
                    // t and i are copied because the step runs after the loop has moved on. The
                    // lists need no lock, since the steps that fill them run on the owner's
                    // thread.
                    steps->run([&, t, i] {
                        if (QThread::currentThread() != owner.thread())
                            ++elsewhere;
                        seen[t].push_back(i);
                    });
                }
            });
        }
        // The main thread is blocked here, so the 3 * 200 = 600 steps pile up and run once
        // qWaitFor turns the loop. Order is compared per thread; between threads none is expected.
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY(QTest::qWaitFor([&] {
            for (const std::vector<int> &one : seen) {
                if (int(one.size()) < kSteps)
                    return false;
            }
            return true;
        }));
        QCOMPARE(hereFromThreads, 0);
        QCOMPARE(elsewhere, 0);
        std::vector<int> inOrder(kSteps);
        for (int i = 0; i < kSteps; ++i)
            inOrder[i] = i;
        for (const std::vector<int> &one : seen)
            QVERIFY(one == inOrder);
    }

    void stepsStillWaitingAreDroppedWithTheirOwner()
    {
        bool ran = false;
        auto *owner = new QObject;
        auto *steps = new MainThreadSteps(owner);
        // After the join the step is waiting, as the loop has not turned. Were it to outlive the
        // owner, processEvents() would run it.
        std::thread([&] { steps->run([&] { ran = true; }); }).join();
        delete owner;
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(MainThreadStepsTest)

#include "main_thread_steps_test.moc"
