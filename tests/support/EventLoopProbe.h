#pragma once

// Measures how long the main thread's event loop stays away: a timer on it ticks every few
// milliseconds and each tick notes the time since the one before, by the wall clock and by the
// main thread's own CPU clock. The CPU figure is the work the thread did between two answers,
// which a busy machine that takes the processor away for a while does not inflate; the wall
// figure is what a user would have felt on that machine. A test may name what it is doing, and
// the figures are kept for each thing it names.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <ctime>

class EventLoopProbe : public QObject
{
public:
    struct Stall {
        double wallMs = 0;
        double cpuMs = 0;  // the main thread's CPU time within the longest wall gap
        double longestCpuMs = 0;  // the most CPU time the thread spent between two ticks
    };

    explicit EventLoopProbe(QObject *parent = nullptr, int intervalMs = 5)
        : QObject(parent)
        , _intervalMs(intervalMs)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(intervalMs);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    // Starts (or starts again) from now; the main thread only.
    void start()
    {
        _stall = Stall();
        _clock.start();
        _lastWall = 0;
        _lastCpu = threadCpuMs();
        _ticks = 0;
        _phases.clear();
        _doing = QStringLiteral("starting");
        _longestCpuDoing.clear();
        _timer.start();
    }
    void stop()
    {
        tick();
        _timer.stop();
    }

    // What the test does from now on, named with the figures.
    void doing(const QString &what)
    {
        tick();
        _doing = what;
        _phases.append({what, 0});
    }

    // The longest time away since start, less the timer's own interval.
    Stall longest() const { return _stall; }
    int ticks() const { return _ticks; }
    QString describe() const
    {
        QString text = QString("longest away %1 ms by the clock (%2 ms of the main thread's CPU in it); most CPU "
                               "between two answers %3 ms")
                           .arg(_stall.wallMs, 0, 'f', 1)
                           .arg(_stall.cpuMs, 0, 'f', 1)
                           .arg(_stall.longestCpuMs, 0, 'f', 1);
        if (!_phases.isEmpty())
            text += QStringLiteral(", while ") + _longestCpuDoing;
        return text;
    }

    // The longest time away by the clock in each thing the test named, in the order it did them.
    QString awayWhile() const
    {
        QStringList parts;
        for (const auto &phase : _phases)
            parts << QStringLiteral("%1: %2 ms").arg(phase.first).arg(phase.second, 0, 'f', 1);
        return parts.join(QStringLiteral(", "));
    }

    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    }

private:
    void tick()
    {
        const double wall = double(_clock.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs();
        const double gap = std::max(0.0, wall - _lastWall - _intervalMs);
        const double work = std::max(0.0, cpu - _lastCpu);
        if (gap > _stall.wallMs) {
            _stall.wallMs = gap;
            _stall.cpuMs = work;
        }
        if (work > _stall.longestCpuMs) {
            _stall.longestCpuMs = work;
            _longestCpuDoing = _doing;
        }
        if (!_phases.isEmpty())
            _phases.last().second = std::max(_phases.last().second, gap);
        _lastWall = wall;
        _lastCpu = cpu;
        ++_ticks;
    }

    int _intervalMs;
    QTimer _timer;
    QElapsedTimer _clock;
    double _lastWall = 0;
    double _lastCpu = 0;
    int _ticks = 0;
    Stall _stall;
    QString _doing;
    QString _longestCpuDoing;
    QList<QPair<QString, double>> _phases;
};
