#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <ctime>

// Measures how long the main thread's event loop stays away: a timer on it ticks every 10 ms and
// the longest time between two ticks is kept, with what the test said it was doing then, by the
// wall clock and by the main thread's own CPU clock. The CPU figure is the work the thread did
// between two answers, which a busy machine that takes the processor away does not inflate. Made
// on the main thread; the test runs the event loop (QTest::qWait, QTRY_*) while it watches.
class MainThreadWatchdog : public QObject {
public:
    MainThreadWatchdog()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(10);
        connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
        _clock.start();
        _last = _clock.elapsed();
        _lastCpu = threadCpuMs();
        _timer.start();
    }

    // What the test does from now on, named in longestAway.
    void doing(const QString &what)
    {
        tick();
        _doing = what;
        _phases.append({what, 0});
    }

    // The longest the event loop was away, in milliseconds, so far.
    qint64 longestMs()
    {
        tick();
        return _longest;
    }

    // The most CPU time the main thread spent between two answers, in milliseconds, so far.
    double longestCpuMs()
    {
        tick();
        return _longestCpu;
    }

    QString longestAway() const
    {
        return QStringLiteral("%1 ms away while %2; at most %3 ms of the main thread's CPU between two answers, while %4")
            .arg(_longest)
            .arg(_longestDoing)
            .arg(_longestCpu, 0, 'f', 1)
            .arg(_longestCpuDoing);
    }

    // The longest time away in each thing the test did, in the order it did them.
    QString awayWhile() const
    {
        QStringList parts;
        for (const auto &phase : _phases)
            parts << QStringLiteral("%1: %2 ms").arg(phase.first).arg(phase.second);
        return parts.join(QStringLiteral(", "));
    }

private:
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    }

    void tick()
    {
        const double cpu = threadCpuMs();
        if (cpu - _lastCpu > _longestCpu) {
            _longestCpu = cpu - _lastCpu;
            _longestCpuDoing = _doing;
        }
        _lastCpu = cpu;
        const qint64 now = _clock.elapsed();
        if (now - _last > _longest) {
            _longest = now - _last;
            _longestDoing = _doing;
        }
        if (!_phases.isEmpty())
            _phases.last().second = std::max(_phases.last().second, now - _last);
        _last = now;
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
    double _lastCpu = 0;
    double _longestCpu = 0;
    QString _longestCpuDoing;
    QString _doing = QStringLiteral("starting");
    QString _longestDoing;
    QList<QPair<QString, qint64>> _phases;
};
