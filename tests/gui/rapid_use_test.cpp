#include "FrameStrip.h"
#include "MainWindowFixture.h"
#include "ShownPicture.h"
#include "VideoOpenGLView.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace mainwindow;

// Someone in a hurry at the window: seeded pseudo-random runs of keys, double-clicks on the
// table and clicks and drags on the seek bar, 20 to 150 ms apart, while recordings play, pause,
// open and end underneath. Afterwards the window must still answer at once, play the row
// double-clicked next, and show the front and rear pictures of the same moment.
//
// A seed replays the same actions with the same gaps; what they meet depends on timing, so a
// replay is close to the failed run, not identical. Replay one with its data tag
// (rapid_use_test 'rapidUseLeavesTheWindowAnsweringAndInStep:seed-2'), or try others with
// TANDEM_RAPID_USE_SEEDS=7,8,9.

namespace {

enum class Kind { down, up, space, left, right, fullScreen, escape, doubleClickRow, clickSeekBar, dragKnob };

struct Action {
    Kind kind = Kind::space;
    int gapMs = 0;  // the event loop runs this long after the action
    int row = 0;    // doubleClickRow
    // Across the seek bar, 0 to 1: where a click lands, or where a drag moves the knob in turn.
    std::vector<double> stops;
};

constexpr int kActionsPerRun = 100;
constexpr int kDragStepMs = 25;
// Longer than this away from the event loop and a hand at the window would call it frozen. Mesa's
// software renderer, reading a view back for its container's shadow, has taken 2 s on a starved
// machine; waiting on a stop or an open takes about as long, so this only catches the worst.
constexpr qint64 kLongestPauseMs = 5000;

// mt19937's output is the same everywhere; the standard distributions are not, so the draws
// are mapped by hand to keep a seed's actions the same on every platform.
std::vector<Action> plan(quint32 seed, int rowCount)
{
    struct Weighted {
        Kind kind;
        unsigned weight;
    };
    // Escape outweighs F so that most actions happen outside full screen, where the table and
    // the seek bar can be reached; Space is common so that much happens while paused.
    static const Weighted kinds[] = {
        {Kind::down, 3},           {Kind::up, 2},         {Kind::space, 4},          {Kind::left, 2},
        {Kind::right, 2},          {Kind::fullScreen, 1}, {Kind::escape, 2},         {Kind::doubleClickRow, 3},
        {Kind::clickSeekBar, 3},   {Kind::dragKnob, 2},
    };
    unsigned total = 0;
    for (const Weighted &k : kinds)
        total += k.weight;

    std::mt19937 random(seed);
    const auto below = [&random](unsigned n) { return unsigned(random() % n); };
    const auto fraction = [&below] { return below(1001) / 1000.0; };
    std::vector<Action> actions(kActionsPerRun);
    for (Action &action : actions) {
        unsigned pick = below(total);
        for (const Weighted &k : kinds) {
            if (pick < k.weight) {
                action.kind = k.kind;
                break;
            }
            pick -= k.weight;
        }
        action.gapMs = 20 + int(below(131));
        if (action.kind == Kind::doubleClickRow)
            action.row = int(below(unsigned(rowCount)));
        if (action.kind == Kind::clickSeekBar)
            action.stops = {fraction()};
        if (action.kind == Kind::dragKnob) {
            const unsigned moves = 2 + below(4);
            for (unsigned i = 0; i < moves; ++i)
                action.stops.push_back(fraction());
        }
    }
    return actions;
}

QString describe(const Action &action)
{
    switch (action.kind) {
    case Kind::down:
        return QStringLiteral("Down");
    case Kind::up:
        return QStringLiteral("Up");
    case Kind::space:
        return QStringLiteral("Space");
    case Kind::left:
        return QStringLiteral("Left");
    case Kind::right:
        return QStringLiteral("Right");
    case Kind::fullScreen:
        return QStringLiteral("F");
    case Kind::escape:
        return QStringLiteral("Escape");
    case Kind::doubleClickRow:
        return QStringLiteral("double-click row %1").arg(action.row);
    case Kind::clickSeekBar:
        return QStringLiteral("click seek bar at %1%").arg(qRound(action.stops.front() * 100));
    case Kind::dragKnob: {
        QStringList stops;
        for (double stop : action.stops)
            stops << QStringLiteral("%1%").arg(qRound(stop * 100));
        return QStringLiteral("drag knob to ") + stops.join(QStringLiteral(", "));
    }
    }
    return {};
}

QString statusName(int playStatus)
{
    switch (playStatus) {
    case 1:
        return QStringLiteral("playing");
    case 2:
        return QStringLiteral("paused");
    default:
        return QStringLiteral("stopped");
    }
}

// The middle of the seek bar's knob where it stands now.
QPoint knobCentre(QSlider *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.tickPosition = bar->tickPosition();
    option.tickInterval = bar->tickInterval();
    option.upsideDown = bar->invertedAppearance() != (bar->layoutDirection() == Qt::RightToLeft);
    option.subControls = QStyle::SC_SliderHandle;
    return bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar).center();
}

QPoint onBar(QWidget *bar, double fraction)
{
    const int x = 2 + int(fraction * (bar->width() - 5));
    return {x, bar->height() / 2};
}

// The main thread beats while its event loop runs. A freeze cannot be reported from the frozen
// thread, so another one watches the beats and ends the run with where it stood; under a
// debugger the abort stops every thread where it was.
class Watchdog
{
public:
    static constexpr std::chrono::seconds kFrozen {15};

    Watchdog()
    {
        _lastBeat = now();
        _beats.setInterval(20);
        QObject::connect(&_beats, &QTimer::timeout, [this] { beat(); });
        _beats.start();
        _thread = std::thread([this] { watch(); });
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(_lock);
            _stopping = true;
        }
        _wake.notify_all();
        _thread.join();
    }

    void setPlace(const QString &place)
    {
        std::lock_guard<std::mutex> hold(_lock);
        _place = place.toStdString();
    }

    // Starts a new count of the longest time the event loop was away.
    void resetLongestPause()
    {
        _lastBeat = now();
        _longestPause = 0;
        _longestPausePlace.clear();
    }

    qint64 longestPauseMs() const { return _longestPause; }
    QString longestPausePlace() const { return _longestPausePlace; }

private:
    static qint64 now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void beat()
    {
        const qint64 at = now();
        const qint64 pause = at - _lastBeat.load();
        _lastBeat = at;
        if (pause > _longestPause) {
            _longestPause = pause;
            std::lock_guard<std::mutex> hold(_lock);
            _longestPausePlace = QString::fromStdString(_place);
        }
    }

    void watch()
    {
        std::unique_lock<std::mutex> hold(_lock);
        while (!_stopping) {
            _wake.wait_for(hold, std::chrono::milliseconds(250));
            const qint64 silent = now() - _lastBeat.load();
            if (!_stopping && silent > std::chrono::milliseconds(kFrozen).count()) {
                std::fprintf(stderr, "FROZEN: the main thread of process %d has not run its event loop for %lld ms; "
                                     "it was at %s\n",
                             int(getpid()), static_cast<long long>(silent), _place.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    QTimer _beats;
    std::atomic<qint64> _lastBeat {0};
    qint64 _longestPause = 0;  // main thread only
    QString _longestPausePlace;
    std::mutex _lock;
    std::condition_variable _wake;
    std::string _place;
    bool _stopping = false;
    std::thread _thread;
};

}

class RapidUseTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rapidUseLeavesTheWindowAnsweringAndInStep_data();
    void rapidUseLeavesTheWindowAnsweringAndInStep();

private:
    int playStatus() const { return _window->playbackService().getplaybackManager()->playStatus(); }
    double position() const { return _window->playbackService().getplaybackManager()->getPosition(); }
    // True when an event posted now is handled within a second.
    bool answers();
    // False when the action's target is not on screen (the table and the seek bar in full
    // screen): no hand can reach it, so it is left out.
    bool perform(const Action &action);
    // Every request made so far carried out, as far as the test can tell without blocking.
    bool settle();
    void leaveFullScreen();
    void playsRowAgain();
    void picturesAreInStep();
    QByteArray where(const QString &what) const;

    QTemporaryDir _settings;
    QString _card;
    MainViewController *_window = nullptr;
    std::unique_ptr<Watchdog> _watchdog;
    quint32 _seed = 0;
    int _performed = 0;
    QStringList _log;
};

void RapidUseTest::initTestCase()
{
    isolate(_settings);
    // Every open logs the recording's whole structure: thousands of lines per run. Warnings
    // still show.
    QLoggingCategory::setFilterRules(QStringLiteral("tandem.*.debug=false\ntandem.*.info=false"));
    _card = sampleRecordings();
    if (_card.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
    _watchdog = std::make_unique<Watchdog>();
}

void RapidUseTest::cleanupTestCase()
{
    checkLeaksWhileTheGlDriverIsLoaded();
    _watchdog.reset();
}

void RapidUseTest::init()
{
    _log.clear();
    _performed = 0;
    _window = new MainViewController;
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    _window->addLocations({QUrl::fromLocalFile(_card)});
    QCOMPARE(_window->tableModel()->rowCount(), 9);
}

void RapidUseTest::cleanup()
{
    if (QTest::currentTestFailed() && !_log.isEmpty())
        qInfo().noquote() << QStringLiteral("Actions of seed %1 (gap after each, play status before it):\n").arg(_seed)
                                 + _log.join(QLatin1Char('\n'));
    if (_watchdog)
        _watchdog->setPlace(QStringLiteral("closing the window after seed %1").arg(_seed));
    delete _window;
    _window = nullptr;
}

QByteArray RapidUseTest::where(const QString &what) const
{
    return QStringLiteral("%1 (seed %2, after all %3 actions; replay with the data tag seed-%2)")
        .arg(what)
        .arg(_seed)
        .arg(_performed)
        .toLocal8Bit();
}

bool RapidUseTest::answers()
{
    // Shared, since a late event may still run after this returns.
    auto handled = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(_window, [handled] { *handled = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *handled; }, 1000);
}

bool RapidUseTest::perform(const Action &action)
{
    auto *bar = outlet<QSlider>(*_window, "seekSlider");
    switch (action.kind) {
    case Kind::down:
        QTest::keyClick(_window, Qt::Key_Down);
        return true;
    case Kind::up:
        QTest::keyClick(_window, Qt::Key_Up);
        return true;
    case Kind::space:
        QTest::keyClick(_window, Qt::Key_Space);
        return true;
    case Kind::left:
        QTest::keyClick(_window, Qt::Key_Left);
        return true;
    case Kind::right:
        QTest::keyClick(_window, Qt::Key_Right);
        return true;
    case Kind::fullScreen:
        QTest::keyClick(_window, Qt::Key_F);
        return true;
    case Kind::escape:
        QTest::keyClick(_window, Qt::Key_Escape);
        return true;
    case Kind::doubleClickRow: {
        QTableView *rows = table(*_window);
        if (!rows->isVisible())
            return false;
        const QModelIndex cell = _window->tableModel()->index(action.row, 1);
        rows->scrollTo(cell);
        const QPoint at = rows->visualRect(cell).center();
        // The first press selects the row; the item view only takes a double-click on the row
        // that was pressed.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    case Kind::clickSeekBar:
        if (!bar->isVisible())
            return false;
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, onBar(bar, action.stops.front()));
        return true;
    case Kind::dragKnob: {
        if (!bar->isVisible())
            return false;
        QPoint at = knobCentre(bar);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
        for (double stop : action.stops) {
            QTest::qWait(kDragStepMs);
            at = onBar(bar, stop);
            // Sent straight to the bar with the button held, as the press was.
            QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
        }
        QTest::qWait(kDragStepMs);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    }
    return false;
}

bool RapidUseTest::settle()
{
    // A request after the marker (a recording that ends and moves on) drops it; then another.
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        _window->playbackService().afterRequests([done] { *done = true; });
        if (QTest::qWaitFor([&] { return done->load(); }, 3000))
            return true;
    }
    return false;
}

void RapidUseTest::leaveFullScreen()
{
    if (_window->isFullScreen() || _window->isFullScreenLayout()) {
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY2_WITH_TIMEOUT(!_window->isFullScreen() && !_window->isFullScreenLayout(),
                                  where(QStringLiteral("Escape did not leave full screen")).constData(), 5000);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(table(*_window)->isVisible() && _window->subVideoView()->isVisible(),
                              where(QStringLiteral("the table and the rear picture are not back after full screen"))
                                  .constData(),
                              5000);
}

void RapidUseTest::playsRowAgain()
{
    QTRY_VERIFY2_WITH_TIMEOUT(!outlet<QWidget>(*_window, "activityIndicator")->isVisible(),
                              where(QStringLiteral("the spinner still turns")).constData(), 15000);
    QVERIFY2(settle(), where(QStringLiteral("the playback service never got through its requests")).constData());
    // The row selected, the file name shown and the recording open agree.
    const auto &media = _window->mediaList().mediaList();
    if (playStatus() != 0) {
        const int selected = selectedRow(*_window);
        QVERIFY2(selected >= 0 && _window->playbackService().isCurentFileWithUrl(media.at(selected).url()),
                 where(QStringLiteral("row %1 is selected but another recording is open").arg(selected)).constData());
        QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, selected), 5000);
    }

    // Row 0 is the 20 s pair, long enough to be watched for a while; should it be open already, a
    // double-click would only pause or resume it, so the 6 s event pair is opened instead.
    const int row = _window->playbackService().isCurentFileWithUrl(media.at(0).url()) ? 3 : 0;
    const Action open {Kind::doubleClickRow, 0, row, {}};
    QVERIFY(perform(open));
    _log << QStringLiteral("  then %1 to check the window").arg(describe(open));

    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, row), 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(playStatus() == 1, where(QStringLiteral("row %1 is shown but not playing: %2")
                                                           .arg(row)
                                                           .arg(statusName(playStatus())))
                                                     .constData(),
                              15000);
    QCOMPARE(_window->viewerStatus(), ViewerStatus::playing);
    const double start = position();
    QTRY_VERIFY2_WITH_TIMEOUT(position() > start + 0.5,
                              where(QStringLiteral("the window plays row %1 but the position stays at %2 s")
                                        .arg(row)
                                        .arg(position())).constData(),
                              10000);
    QCOMPARE(text(*_window, "filenameTextField"), fileNameOfRow(*_window, row));
}

// The two views are painted by timers of their own, and a grab paints its view with the newest
// picture handed to it. Grabbed back to back they may differ by a frame (33 ms): one channel's
// next picture came between the two grabs, or had not quite come yet. Two frames apart happens
// now and then, when the grabs themselves take about a frame. So at least 3 in 4 samples must be
// within 1 frame, which a view stuck on an old picture, or on another recording or seek, fails.
// More than 2 apart is out of step: a channel whose decoder falls behind holds the clock, so the
// other waits for it rather than running ahead. The skipped pictures are printed to tell a busy
// machine from a quiet one.
// The samples start 1.2 s into the recording: in the first second the decoders, just started,
// are the likeliest to fall behind, with or without rapid use before.
void RapidUseTest::picturesAreInStep()
{
    constexpr int kSamples = 12;
    constexpr double kSettled = 1.2;
    QTRY_VERIFY2_WITH_TIMEOUT(position() > kSettled,
                              where(QStringLiteral("the position stays at %1 s").arg(position())).constData(), 10000);
    PlaybackManager *manager = _window->playbackService().getplaybackManager();
    const auto skipped = [manager] { return manager->droppedFrames(0) + manager->droppedFrames(1); };
    int readable = 0;
    int withinOne = 0;
    int outOfStep = 0;
    QStringList shown;
    int64_t skippedBefore = skipped();
    for (int sample = 0; sample < kSamples; ++sample) {
        const QImage front = shownPicture(*_window->mainVideoView());
        const QImage rear = shownPicture(*_window->subVideoView());
        QTest::qWait(90);
        const int64_t skippedAfter = skipped();
        const bool behind = skippedAfter > skippedBefore;
        skippedBefore = skippedAfter;
        const int frontFrame = frameStripNumber(front);
        const int rearFrame = frameStripNumber(rear);
        shown << QStringLiteral("%1/%2%3")
                     .arg(frontFrame)
                     .arg(rearFrame)
                     .arg(behind ? QStringLiteral(" (late)") : QString());
        if (frontFrame >= 0 && rearFrame >= 0) {
            ++readable;
            const int apart = std::abs(frontFrame - rearFrame);
            withinOne += apart <= 1;
            outOfStep += apart > 2;
        }
    }
    const QString frames = QStringLiteral("front/rear frames: ") + shown.join(QLatin1Char(' '));
    qInfo().noquote() << QStringLiteral("seed %1: %2; pictures skipped as late, front %3, rear %4")
                             .arg(_seed)
                             .arg(frames)
                             .arg(manager->droppedFrames(0))
                             .arg(manager->droppedFrames(1));
    // The pictures carry their strip in every frame; a view that keeps showing the logo, or
    // nothing, leaves most samples unreadable.
    QVERIFY2(readable >= kSamples / 2, where(QStringLiteral("too few pictures read; ") + frames).constData());
    QVERIFY2(outOfStep == 0, where(QStringLiteral("front and rear more than 2 frames apart; ") + frames).constData());
    QVERIFY2(withinOne * 4 >= readable * 3,
             where(QStringLiteral("front and rear too often apart; ") + frames).constData());
}

void RapidUseTest::rapidUseLeavesTheWindowAnsweringAndInStep_data()
{
    QTest::addColumn<quint32>("seed");
    QList<quint32> seeds {1, 2, 3};
    const QString chosen = qEnvironmentVariable("TANDEM_RAPID_USE_SEEDS");
    if (!chosen.isEmpty()) {
        seeds.clear();
        for (const QString &seed : chosen.split(QLatin1Char(','), Qt::SkipEmptyParts))
            seeds << seed.trimmed().toUInt();
    }
    for (quint32 seed : seeds)
        QTest::newRow(qPrintable(QStringLiteral("seed-%1").arg(seed))) << seed;
}

void RapidUseTest::rapidUseLeavesTheWindowAnsweringAndInStep()
{
    QFETCH(quint32, seed);
    _seed = seed;
    const std::vector<Action> actions = plan(seed, _window->tableModel()->rowCount());

    int skipped = 0;
    int byStatus[3] = {};
    int seeksByStatus[3] = {};
    _watchdog->resetLongestPause();
    for (size_t i = 0; i < actions.size(); ++i) {
        const Action &action = actions[i];
        const int status = qBound(0, playStatus(), 2);
        const QString line = QStringLiteral("  #%1 %2 (+%3 ms, %4)")
                                 .arg(i)
                                 .arg(describe(action))
                                 .arg(action.gapMs)
                                 .arg(statusName(status));
        _watchdog->setPlace(QStringLiteral("seed %1, action #%2: %3").arg(seed).arg(i).arg(describe(action)));
        const bool done = perform(action);
        _log << line + (done ? QString() : QStringLiteral(" skipped, not on screen"));
        if (!done) {
            ++skipped;
        } else {
            ++byStatus[status];
            if (action.kind == Kind::clickSeekBar || action.kind == Kind::dragKnob)
                ++seeksByStatus[status];
        }
        QTest::qWait(action.gapMs);
    }
    qInfo().noquote() << QStringLiteral("seed %1: %2 actions, %3 while playing, %4 paused, %5 stopped, %6 skipped in "
                                        "full screen; seek bar used %7 times playing, %8 paused; longest time the "
                                        "event loop was away %9 ms, at %10")
                             .arg(seed)
                             .arg(actions.size())
                             .arg(byStatus[1])
                             .arg(byStatus[2])
                             .arg(byStatus[0])
                             .arg(skipped)
                             .arg(seeksByStatus[1])
                             .arg(seeksByStatus[2])
                             .arg(_watchdog->longestPauseMs())
                             .arg(_watchdog->longestPausePlace());
    _watchdog->setPlace(QStringLiteral("seed %1, checking the window after the actions").arg(seed));
    _performed = int(actions.size());

    QVERIFY2(_watchdog->longestPauseMs() <= kLongestPauseMs,
             where(QStringLiteral("the event loop was away %1 ms, at %2")
                       .arg(_watchdog->longestPauseMs())
                       .arg(_watchdog->longestPausePlace()))
                 .constData());

    QVERIFY2(answers(), where(QStringLiteral("a posted event was not handled within a second")).constData());
    leaveFullScreen();
    playsRowAgain();
    picturesAreInStep();
    QVERIFY2(answers(),
             where(QStringLiteral("a posted event was not handled within a second after the checks")).constData());
}

QTEST_MAIN(RapidUseTest)
#include "rapid_use_test.moc"
