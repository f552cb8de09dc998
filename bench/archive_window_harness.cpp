// Imports a card through the Archive window, as the Import button does, and measures how long the
// window's main thread is held: a 5 ms timer on the main thread notes the longest gap between its
// ticks, from the start of the import to the end of the find that follows it. The same timer over
// as long a stretch of the idle window gives the baseline. Prints one JSON report.
//
// Usage: archive_window_harness CARD ARCHIVE_DIR
#include "AppDelegate.h"
#include "ArchiveFolder.h"
#include "ArchiveViewController.h"
#include "MapViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>
#include <QTimer>

#include <cstdio>

namespace {

// The longest time between two ticks of a 5 ms timer while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            if (now - _last > _longest) {
                _longest = now - _last;
                _longestEnd = now;
            }
            if (now - _last > kNotedNs)
                _holds.append(QJsonArray{_last / 1e6, (now - _last) / 1e6});
            _last = now;
        });
    }
    void start()
    {
        _holds = {};
        _clock.start();
        _last = 0;
        _longest = 0;
        _timer.start();
    }
    double stopMs()
    {
        _timer.stop();
        return _longest / 1e6;
    }
    double elapsedMs() const { return _clock.nsecsElapsed() / 1e6; }
    // When the longest hold ended, from the start.
    double longestEndMs() const { return _longestEnd / 1e6; }

    // Every hold longer than 20 ms: when it began, from the start, and how long it was.
    QJsonArray holds() const { return _holds; }

private:
    static constexpr qint64 kNotedNs = 20'000'000;
    QJsonArray _holds;
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
    qint64 _longestEnd = 0;
};

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The parsers' diagnostics, the camera's vendor text among them, would spoil the report.
    QLoggingCategory::setFilterRules(QStringLiteral("tandem.*=false"));
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fputs("usage: archive_window_harness CARD ARCHIVE_DIR\n", stderr);
        return 2;
    }
    QSettings(kPreferencesName, kPreferencesName).setValue(kMapPluginKey, QStringLiteral("itemsoverlay"));
    ArchiveViewController window;
    window.setArchiveFolder(args[1]);
    window.resize(1000, 640);
    window.show();
    QEventLoop loop;
    QObject::connect(&window, &ArchiveViewController::shown, &loop, &QEventLoop::quit);
    window.find();
    loop.exec();

    StallMeter meter;
    meter.start();
    ArchiveImportResult result;
    double finishedMs = 0;
    QObject::connect(&window, &ArchiveViewController::importFinished, [&](const ArchiveImportResult &r) {
        result = r;
        finishedMs = meter.elapsedMs();
    });
    window.importCard(args[0]);
    loop.exec();  // the find after the import
    const double importMs = meter.elapsedMs();
    const double longestEndMs = meter.longestEndMs();
    const double importStall = meter.stopMs();
    const QJsonArray importHolds = meter.holds();

    meter.start();
    QTimer::singleShot(int(importMs), &loop, &QEventLoop::quit);
    loop.exec();
    const double idleStall = meter.stopMs();

    const QJsonObject report{
        {"ok", result.ok},
        {"copied", result.copied},
        {"import_ms", importMs},
        {"longest_hold_ms", importStall},
        {"longest_hold_ended_ms", longestEndMs},
        {"import_finished_ms", finishedMs},
        {"holds", importHolds},
        {"idle_longest_hold_ms", idleStall},
    };
    std::fputs(QJsonDocument(report).toJson().constData(), stdout);
    return result.ok ? 0 : 1;
}
