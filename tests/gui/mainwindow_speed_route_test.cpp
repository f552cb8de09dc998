/*
 * Drives a whole main window through playback of a real recording and checks two views of its GPS
 * samples: the speeds in the lane, and the route on the map, where a click seeks. Each test gets a
 * fresh window with the card loaded by init(), and playFirstRow() brings it to the playing state.
 * Playback runs on the event loop, so its effects are awaited with the QTRY macros.
 */
#include "AppDelegate.h"
#include "MainWindowFixture.h"
#include "MapViewController.h"
#include "SpeedLaneView.h"

#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>

using namespace mainwindow;

// The speed lane and the route on the map while a recording of the sample card plays: row 0,
// 20 s of driving, one GPS sample a second, the first two without a fix.
class MainWindowSpeedRouteTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void laneShowsTheRecordingsSpeedsAndFollowsPlayback();
    void clickOnTheRouteSeeksToThatFix();

private:
    void playFirstRow();
    double position() const { return _window->playbackService().getplaybackManager()->getPosition(); }
    SpeedLaneView *lane() const { return outlet<SpeedLaneView>(*_window, "speedLaneView"); }

    QTemporaryDir _settings;
    QString _card;
    MainViewController *_window = nullptr;
};

void MainWindowSpeedRouteTest::initTestCase()
{
    isolate(_settings);
    // No tiles, no network.
    QSettings(kPreferencesName, kPreferencesName).setValue(kMapPluginKey, QStringLiteral("itemsoverlay"));
    _card = sampleRecordings();
    // A skip in initTestCase() skips all the tests of the class, so a machine without the card
    // reports no failures.
    if (_card.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
}

void MainWindowSpeedRouteTest::init()
{
    _window = new MainViewController;
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _window->addLocations({QUrl::fromLocalFile(_card)});
    QCOMPARE(_window->tableModel()->rowCount(), 9);
}

void MainWindowSpeedRouteTest::cleanup()
{
    delete _window;
    _window = nullptr;
}

void MainWindowSpeedRouteTest::playFirstRow()
{
    selectRow(*_window, 0);
    _window->changeAndPlayWithSender(table(*_window));
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"),
                              _window->mediaList().mediaList().at(0).url().fileName(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_window->playbackService().playStatus(), PlayStatus::play, 30000);
}

void MainWindowSpeedRouteTest::laneShowsTheRecordingsSpeedsAndFollowsPlayback()
{
    QVERIFY(!lane()->isLoaded());
    playFirstRow();
    QTRY_VERIFY(lane()->isLoaded());
    const std::optional<QList<UserDataPtr>> fixes = _window->playbackService().gpsSamples();
    QVERIFY(fixes && fixes->size() == 20);

    // In the unit of the speed read-out, whichever it is.
    for (SpeedUnit unit : {SpeedUnit::mph, SpeedUnit::kmh}) {
        // The button toggles between the two units, so it is pressed only when the unit differs:
        // twice when starting from km/h, once when starting from mph.
        if (_window->playbackService().speedUnit() != unit)
            outlet<QAbstractButton>(*_window, "speedUnit")->click();
        QCOMPARE(lane()->speedUnit(), unit);
        const QVector<double> speeds = lane()->profile().speeds(lane()->speedUnit());
        QCOMPARE(speeds.size(), 20);
        // A sample without a fix gives NaN, not zero, which keeps it apart from standing still.
        QVERIFY(std::isnan(speeds[0]) && std::isnan(speeds[1]));
        // The samples hold knots: 10 knots are 11.5078 mph or 18.52 km/h.
        const double factor = unit == SpeedUnit::mph ? 1.15078 : 1.852;
        for (int i = 2; i < 20; ++i)
            QCOMPARE(speeds[i], fixes->at(i)->gpsSpeed * factor);
    }

    // The bar goes with the position, as the G-sensor graph's does.
    QTRY_VERIFY_WITH_TIMEOUT(position() > 2, 15000);
    const double length = _window->playbackService().getplaybackManager()->playLength();
    // The lane holds a fraction of the length: 2 s of 20 s is 0.1. The slack of 0.05, one second
    // here, covers playback moving on between the two readings.
    QVERIFY(qAbs(lane()->playingPosition() - position() / length) < 0.05);

    _window->onStop();
    QTRY_VERIFY(!lane()->isLoaded());
    // -1 stands for no bar, as 0 would be the start of a recording.
    QCOMPARE(lane()->playingPosition(), -1.0);
}

void MainWindowSpeedRouteTest::clickOnTheRouteSeeksToThatFix()
{
    playFirstRow();
    // Paused, so that the position stays on the sought moment instead of running past it before it
    // is read.
    _window->playbackService().pause();
    _window->onMap();
    MapViewController *map = _window->mapViewController();
    QVERIFY(map);
    QVERIFY(QTest::qWaitForWindowExposed(map));
    QTRY_COMPARE(map->routeFixes().size(), 18);
    map->findChild<QAbstractButton *>(QStringLiteral("showRouteCheckBox"))->click();
    QQuickItem *qml = map->mapItem();
    QTRY_VERIFY(qml->property("mapReady").toBool());

    // The whole route in view, then a click a few pixels beside fix 12 (the 15th sample).
    QMetaObject::invokeMethod(qml, "fitViewportToMapItems");
    // The pixel position worked out below holds only while the map stands still.
    QTRY_VERIFY(!map->isChanging());
    QQmlExpression where(QQmlEngine::contextForObject(qml), qml, QStringLiteral("fromCoordinate(route.path[12], false)"));
    const QPointF fix = where.evaluate().toPointF();
    QVERIFY(!where.hasError());
    const double length = _window->playbackService().getplaybackManager()->playLength();
    const double moment = map->routeFixes().at(12).seconds;
    // The two samples without a fix are left out of the route but still take up time, so route
    // index 12 is sample index 14: 14 s into a 20 s recording.
    QCOMPARE(moment, length * 14 / 20);

    QVERIFY(map->clickAt(fix + QPointF(2, 2)));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(position() - moment) < 0.05, 10000);
    QTRY_COMPARE(outlet<QAbstractSlider>(*_window, "seekSlider")->value(), int(std::lround(position() * 1000)));
}

QTEST_MAIN(MainWindowSpeedRouteTest)
#include "mainwindow_speed_route_test.moc"
