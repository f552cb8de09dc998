#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>

// Measures how long the main thread's event loop stays away: a timer on it ticks every 10 ms and
// the longest time between two ticks is kept, with what the test said it was doing then. Made on
// the main thread; the test runs the event loop (QTest::qWait, QTRY_*) while it watches.
class MainThreadWatchdog : public QObject {
public:
    MainThreadWatchdog()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(10);
        connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
        _clock.start();
        _last = _clock.elapsed();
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

    QString longestAway() const
    {
        return QStringLiteral("%1 ms away while %2").arg(_longest).arg(_longestDoing);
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
    void tick()
    {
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
    QString _doing = QStringLiteral("starting");
    QString _longestDoing;
    QList<QPair<QString, qint64>> _phases;
};
