// Starts the main window on a card as the command line does (the folder given to scanLocations),
// and reports in one JSON line how the window answers while it loads and while "Group by trip"
// is switched on and off: the time from the program's start to the first turn of the event loop
// after the window is shown and the card asked for, the time until every row is listed and until
// every row's facts (damage, length) are in, and the longest time the event loop was away in each
// phase, by the clock and by the main thread's own CPU (EventLoopProbe).
//
// Usage: full_card_harness [--toggles N] RECORD_FOLDER
#include "EventLoopProbe.h"
#include "MainViewController.h"
#include "RecordingsTableModel.h"
#include "TripTableModel.h"
#include "bench_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

QJsonObject stallOf(const EventLoopProbe &probe)
{
    const EventLoopProbe::Stall s = probe.longest();
    return {{"wall_ms", std::round(s.wallMs * 10) / 10}, {"cpu_ms_in_it", std::round(s.cpuMs * 10) / 10},
            {"most_cpu_ms_between_answers", std::round(s.longestCpuMs * 10) / 10}};
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int toggles = 4;
    if (args.size() >= 2 && args[0] == QLatin1String("--toggles")) {
        toggles = args[1].toInt();
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: full_card_harness [--toggles N] RECORD_FOLDER\n");
        return 2;
    }
    const double cpuAtStart = benchwindow::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);

    MainViewController window;
    window.show();
    EventLoopProbe probe;
    bool listed = false;
    QObject::connect(&window, &MainViewController::listingFinished, [&] { listed = true; });
    window.scanLocations({QUrl::fromLocalFile(args[0])});
    double firstAnswerMs = -1;
    // The load is watched from the first answer on; the time before it is the first answer's.
    QTimer::singleShot(0, [&] {
        firstAnswerMs = double(sinceStart.nsecsElapsed()) / 1e6;
        probe.start();
    });
    waitFor([&] { return firstAnswerMs >= 0; }, 600000);
    QElapsedTimer loading;
    loading.start();
    if (!waitFor([&] { return listed; }, 600000)) {
        std::fprintf(stderr, "full_card_harness: the card was not listed within 10 minutes\n");
        return 1;
    }
    const double listedMs = double(loading.nsecsElapsed()) / 1e6;
    waitFor([&] { return !window.tableModel()->factsPending(); }, 600000);
    const double factsMs = double(loading.nsecsElapsed()) / 1e6;
    probe.stop();
    QJsonObject load{{"stall", stallOf(probe)}, {"listed_ms", std::round(listedMs)}, {"facts_ms", std::round(factsMs)}};

    auto *group = window.findChild<QCheckBox *>(QStringLiteral("groupByTripCheckBox"));
    QJsonArray toggleStalls;
    double worstToggleCpu = 0;
    double worstToggleWall = 0;
    int trips = -1;
    for (int i = 0; i < toggles; ++i) {
        probe.start();
        group->click();
        waitFor([] { return false; }, 100);
        probe.stop();
        if (window.tripModel())
            trips = window.tripModel()->tripCount();
        toggleStalls.append(stallOf(probe));
        worstToggleCpu = std::max(worstToggleCpu, probe.longest().longestCpuMs);
        worstToggleWall = std::max(worstToggleWall, probe.longest().wallMs);
    }

    const QJsonObject report{
        {"recordings", int(window.mediaList().mediaList().size())},
        {"trips", trips},
        {"first_answer_ms", std::round(firstAnswerMs)},
        {"load", load},
        {"toggles", toggleStalls},
        {"worst_toggle_wall_ms", std::round(worstToggleWall * 10) / 10},
        {"worst_toggle_cpu_ms", std::round(worstToggleCpu * 10) / 10},
        {"cpu_s", std::round((benchwindow::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuAtStart) * 100) / 100},
    };
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return 0;
}
