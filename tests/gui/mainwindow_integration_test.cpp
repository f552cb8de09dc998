/*
 * Drives a whole main window through its buttons, keys and slots and checks what its helpers do in
 * answer. Cards appear and vanish through the faked mount table, recordings are small files
 * written by the tests, and the map test that needs real fixes is skipped without a sample card.
 * Work that other threads or the event loop finish is awaited with processEventsUntil, whereas
 * results compared straight after a call must be there when it returns. Windows are built per
 * test, but the settings and the mount table are shared by the whole run.
 */
#include "AppDelegate.h"
#include "DiskSelectionViewController.h"
#include "FakeMounts.h"
#include "GlDriver.h"
#include "FileOperationsController.h"
#include "MainWindowFixture.h"
#include "MapViewController.h"
#include "VideoOpenGLView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <thread>


// The main window with its helpers wired in: the camera card and the copy, the map window, the
// swapping of the pictures and full screen. The volumes come from a faked mount table, handed to
// the program the way a user without a card reader would: TANDEM_MOUNTINFO and TANDEM_SYSFS.
namespace {

// Front and rear files of one recording differ in _F_ and _R_ and are listed as a single row, so
// these four names make two recordings. They are declared in name order, which the copy test
// relies on when it compares folders.
const QString kFront1 = "2018-03-01-09h-05m-30s_F_normal.mp4";
const QString kRear1 = "2018-03-01-09h-05m-30s_R_normal.mp4";
const QString kFront2 = "2018-03-01-09h-06m-30s_F_event.mp4";
const QString kRear2 = "2018-03-01-09h-06m-30s_R_event.mp4";

// Hidden files are included so that a leftover under a dotted name would show up in the
// comparison. Sorting by name makes the result independent of the order of writing.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// findChildren also returns sheets that exist but are not shown, so they are filtered by
// visibility.
QList<DiskSelectionViewController *> openSheets(const QWidget &window)
{
    QList<DiskSelectionViewController *> open;
    for (DiskSelectionViewController *sheet : window.findChildren<DiskSelectionViewController *>()) {
        if (sheet->isVisible())
            open << sheet;
    }
    return open;
}

QPushButton *button(const MainViewController &window, const char *name)
{
    return mainwindow::outlet<QPushButton>(window, name);
}

QWidget *area(const MainViewController &window, const char *name)
{
    return mainwindow::outlet<QWidget>(window, name);
}

}  // namespace

// A test that mounts a card has to unmount it again, because the next window reads the same mount
// table and may expect to start without a card.
class MainWindowIntegrationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(_settings.isValid());
        mainwindow::isolate(_settings);
        // Written after isolate(), so that it lands in the temporary settings, and before the
        // first window, which opens its map with it. The itemsoverlay plugin draws an empty
        // background, so no map tiles have to be fetched.
        QSettings(kPreferencesName, kPreferencesName).setValue(kMapPluginKey, QStringLiteral("itemsoverlay"));
    }

    void cardMountedWhileOpenEnablesSettingsAndRemovalDisablesThem()
    {
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton *settings = button(window, "settingButton");
        QVERIFY(!settings->isEnabled());
        QVERIFY(openSheets(window).isEmpty());

        // The volume is filled before it is mounted, so the window finds a complete card as soon
        // as it notices the mount.
        const QString card = programMounts().makeVolume("CARD", "LANGUAGE=2\n");
        QDir().mkpath(card + "/Record");
        FakeMounts::writeFile(card + "/Record/" + kFront1, "front");
        FakeMounts::writeFile(card + "/Record/" + kRear1, "rear");
        programMounts().mount(card, "/dev/sdb");
        QVERIFY(processEventsUntil([&] { return settings->isEnabled(); }));
        QVERIFY(processEventsUntil([&] { return openSheets(window).size() == 1; }));

        // The card chosen in the sheet goes to the recordings list.
        openSheets(window).first()->onSelect();
        // The card is walked off the window's thread.
        QVERIFY(processEventsUntil([&] { return window.mediaList().mediaList().size() == 1; }));
        // Two files, one row: the pair is listed under the name of its front file.
        QCOMPARE(mainwindow::fileNameOfRow(window, 0), kFront1);

        programMounts().unmount(card);
        QVERIFY(processEventsUntil([&] { return !settings->isEnabled(); }));
        // The recordings of a card that has gone stay listed.
        QCOMPARE(window.mediaList().mediaList().size(), 1);
    }

    void copyOfTwoCheckedRecordingsWritesFourFiles()
    {
        QTemporaryDir source;
        QTemporaryDir destination;
        // The contents of a file are its own name, so a copy stored under the wrong name can be
        // told apart.
        for (const QString &name : {kFront1, kRear1, kFront2, kRear2})
            FakeMounts::writeFile(source.filePath(name), name.toUtf8());
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.addLocations({QUrl::fromLocalFile(source.path())});
        // Unlike the card above, folders given to addLocations() are listed by the time it
        // returns, so nothing is awaited here.
        QCOMPARE(window.mediaList().mediaList().size(), 2);
        window.tableModel()->setChecked(0, true);
        window.tableModel()->setChecked(1, true);
        int panels = 0;
        // Stands in for the folder dialog, which would otherwise wait for a user. The counter
        // shows that one click asks once for the whole copy, not once per recording.
        window.fileOperations()->setCopyPanel([&](QWidget *) {
            ++panels;
            return destination.path();
        });

        QPushButton *save = button(window, "saveButton");
        QVERIFY(save->isEnabled());
        save->click();
        // The folder is asked for within the click itself; the copying is awaited below.
        QCOMPARE(panels, 1);
        const QStringList expected = {kFront1, kRear1, kFront2, kRear2};
        QVERIFY(processEventsUntil([&] { return window.fileOperations()->runningCopies() == 0; }));
        QCOMPARE(entries(destination.path()), expected);
        QCOMPARE(FakeMounts::readFile(destination.filePath(kRear2)), kRear2.toUtf8());
        // The label may have to cut the text short; the tooltip holds it whole.
        QCOMPARE(mainwindow::outlet<QLabel>(window, "statusLabel")->toolTip(),
                 QStringLiteral("4 files copied, 0 skipped or failed"));
        QVERIFY(!mainwindow::outlet(window, "activityIndicator")->isVisible());
    }

    // One ordinary message and one file name long enough to press against the window's width.
    void statusTextLeavesTheWindowSize_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("copy result") << QStringLiteral("4 files copied, 0 skipped or failed");
        QTest::newRow("long file name")
            << QStringLiteral("Cannot play 2018-03-01-09h-05m-30s_F_normal-with-a-very-long-name-copied-from-a-card.mp4");
    }

    void statusTextLeavesTheWindowSize()
    {
        QFETCH(QString, status);
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lets the layout settle first, so that a late first resize is not mistaken for one caused
        // by the status line.
        QCoreApplication::processEvents();
        const QSize before = window.size();
        auto *label = mainwindow::outlet<QLabel>(window, "statusLabel");
        window.activateIndicatorWithIsOn(true);
        QCoreApplication::processEvents();
        QCOMPARE(window.size(), before);
        window.activateIndicatorWithIsOn(false);
        // Set directly on the label, so the text arrives at full length and the label alone has to
        // keep it from widening the window.
        label->setText(status);
        QCoreApplication::processEvents();
        QCOMPARE(window.size(), before);
    }

    void mapWindowGetsSamplesAndClosesWithTheMainWindow()
    {
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton *mapButton = button(window, "mapButton");
        mapButton->click();
        // A QPointer, because closing may delete the map window. The waits for closing therefore
        // accept a null pointer as well as a hidden window.
        QPointer<MapViewController> map = window.mapViewController();
        QVERIFY(map);
        QVERIFY(map->isVisible());
        QVERIFY(!mapButton->isVisible());
        // A second press raises the open window, it makes no other.
        window.onMap();
        QCOMPARE(window.mapViewController(), map.data());
        QCOMPARE(window.findChildren<MapViewController *>().size(), 1);

        // Called on the main thread, the sample is on the map when the call returns, so it is
        // compared without waiting.
        window.gpsWithTimestamp({}, 10, GpsCoordinate{37.5, 127.25}, "N 37.5", "E 127.25");
        QCOMPARE(map->annotations().size(), 1);
        QCOMPARE(map->annotations().first()->coordinate().latitude, 37.5);
        QCOMPARE(map->currentSpeed(), 10.0);

        // From the play thread the sample reaches the map on the main thread.
        std::thread([&window] {
            // The main thread is blocked in join() meanwhile, so this call must hand the sample
            // over without waiting for the main thread, or both would hang.
            window.gpsWithTimestamp({}, 20, GpsCoordinate{35.0, 129.0}, "N 35", "E 129");
        }).join();
        QVERIFY(processEventsUntil([&] { return map->currentSpeed() == 20.0; }));
        // The first annotation now carries the new place: the pin has moved on from 127.25 rather
        // than gaining a successor behind it.
        QCOMPARE(map->annotations().first()->coordinate().longitude, 129.0);

        window.close();
        QVERIFY(processEventsUntil([&] { return !map || !map->isVisible(); }));
    }

    // The two buttons swap places whichever way the map opens or closes. The second row closes the
    // map from its own side, where the main window has to find out by itself.
    void closeMapButtonShowsOnlyWhileTheMapIsOpen_data()
    {
        QTest::addColumn<QString>("openedWith");
        QTest::addColumn<QString>("closedWith");
        QTest::newRow("button, close button") << "button" << "close button";
        QTest::newRow("button, map window closed") << "button" << "map window";
        QTest::newRow("M key both ways") << "M key" << "M key";
    }

    void closeMapButtonShowsOnlyWhileTheMapIsOpen()
    {
        QFETCH(QString, openedWith);
        QFETCH(QString, closedWith);
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton *mapButton = button(window, "mapButton");
        QPushButton *closeMap = button(window, "closeMapButton");
        QVERIFY(mapButton->isVisible());
        QVERIFY(!closeMap->isVisible());
        // The open map may have taken the focus, so the main window is activated before the key is
        // sent. A failing QVERIFY in here leaves just the lambda; the failure is recorded, but the
        // test carries on.
        const auto pressM = [&window] {
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, Qt::Key_M);
        };

        if (openedWith == "button")
            mapButton->click();
        else
            pressM();
        QPointer<MapViewController> map = window.mapViewController();
        QVERIFY(map && map->isVisible());
        QVERIFY(closeMap->isVisible());
        QVERIFY(!mapButton->isVisible());

        if (closedWith == "close button")
            closeMap->click();
        else if (closedWith == "map window")
            map->close();
        else
            pressM();
        QVERIFY(processEventsUntil([&] { return !map || !map->isVisible(); }));
        // Checked without a further wait: by the time the map is seen to be gone, the buttons must
        // have changed.
        QVERIFY(!closeMap->isVisible());
        QVERIFY(mapButton->isVisible());
    }

    // Minimising hides the window spontaneously (the window system does it); the map stays open.
    // Only a hide the program makes itself, closing, closes the map.
    void minimisingTheWindowKeepsTheMapOpen()
    {
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.onMap();
        QPointer<MapViewController> map = window.mapViewController();
        QVERIFY(map && map->isVisible());

        // The event is delivered by hand and the window itself stays shown. The hide() further
        // down is thus a real change and sends a hide event of its own, this time not spontaneous.
        QHideEvent minimised;
        QSpontaneKeyEvent::setSpontaneous(&minimised);
        // notify, unlike sendEvent, keeps the event spontaneous.
        qApp->notify(&window, &minimised);
        // There is nothing to wait for when the map stays open, so a fixed pause gives a wrongly
        // queued close the time to happen.
        QTest::qWait(50);
        QVERIFY(map && map->isVisible());
        QCOMPARE(window.mapViewController(), map.data());

        window.hide();
        QVERIFY(processEventsUntil([&] { return !map || !map->isVisible(); }));
    }

    void sampleRecordingWithTheMapOpenDrawsItsTripAndMovesThePin()
    {
        const QString card = mainwindow::sampleRecordings();
        if (card.isEmpty())
            QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.onMap();
        QPointer<MapViewController> map = window.mapViewController();
        window.addLocations({QUrl::fromLocalFile(card)});
        QVERIFY(window.tableModel()->rowCount() > 0);

        // The first recording with fixes.
        for (int row = 0; row < window.tableModel()->rowCount() && map->route().isEmpty(); ++row) {
            mainwindow::selectRow(window, row);
            window.changeAndPlayWithSender(mainwindow::table(window));
            // The name field shows the row's file once the change has gone through. The loop then
            // looks at the route and moves on to the next row if this recording has no fixes.
            QVERIFY(processEventsUntil([&] {
                return mainwindow::text(window, "filenameTextField") == mainwindow::fileNameOfRow(window, row);
            }, 10000));
        }
        const QList<MapCoordinate> route = map->route();
        // Fails if no row of the sample card brought a route, since the loop then ends without
        // one.
        QVERIFY(!route.isEmpty());
        const auto onRoute = [&route](const MapCoordinate &at) {
            return std::any_of(route.begin(), route.end(), [&at](const MapCoordinate &fix) {
                // A tolerance of 1e-6 degrees is about 0.1 m of latitude: enough for rounding, too
                // little to accept a place beside the trip.
                return qAbs(fix.latitude - at.latitude) < 1e-6 && qAbs(fix.longitude - at.longitude) < 1e-6;
            });
        };
        // The pin comes with the samples of the playing recording, later than the route, and is
        // awaited separately.
        QVERIFY(processEventsUntil([&] { return !map->annotations().isEmpty(); }, 10000));
        QVERIFY(onRoute(map->annotations().first()->coordinate()));
        window.close();
    }

    void swappingTwiceRestoresTheStart()
    {
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VideoOpenGLView *front = window.mainVideoView();
        VideoOpenGLView *rear = window.subVideoView();
        QWidget *large = area(window, "mainContainerView");
        QWidget *small = area(window, "subContainerView");

        button(window, "switchScreensButton")->click();
        QVERIFY(window.isSwitched());
        QCOMPARE(rear->parentWidget(), large);
        QCOMPARE(front->parentWidget(), small);
        // The search goes through the whole area, so a picture left behind in its old place would
        // be counted as a second one.
        QCOMPARE(large->findChildren<VideoOpenGLView *>().size(), 1);
        QCOMPARE(small->findChildren<VideoOpenGLView *>().size(), 1);
        QVERIFY(rear->isVisible() && front->isVisible());

        button(window, "switchScreensButton")->click();
        QVERIFY(!window.isSwitched());
        QCOMPARE(front->parentWidget(), large);
        QCOMPARE(rear->parentWidget(), small);
    }

    void afterASwapTheMainFlipsActOnTheRearPicture()
    {
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button(window, "switchScreensButton")->click();

        button(window, "flipHorizontalMainButton")->click();
        // After the swap the rear picture fills the large area, so the main buttons reach
        // subVideoView(). A horizontal flip reads as 1 and a vertical one as 2.
        QCOMPARE(window.subVideoView()->flip(), 1);
        QCOMPARE(window.mainVideoView()->flip(), 0);
        button(window, "flipVerticalSubButton")->click();
        QCOMPARE(window.mainVideoView()->flip(), 2);
        // Flipping the small picture must leave the flip of the large one alone.
        QCOMPARE(window.subVideoView()->flip(), 1);
    }

    void fullScreenShowsOnlyTheLargePicture_data()
    {
        QTest::addColumn<bool>("switched");
        QTest::newRow("front large") << false;
        QTest::newRow("rear large") << true;
    }

    void fullScreenShowsOnlyTheLargePicture()
    {
        QFETCH(bool, switched);
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (switched)
            window.onSwitchScreens();
        // Taken after the swap, so large and small stand for what is shown in those areas, front
        // or rear.
        VideoOpenGLView *large = window.currentMainVideoView();
        VideoOpenGLView *small = window.currentSubVideoView();
        QWidget *mainArea = area(window, "mainContainerView");
        QWidget *subArea = area(window, "subContainerView");
        // The limits and the size are noted before full screen, as the area's limits are changed
        // for a while on the way back.
        const QSize areaMaximum = mainArea->maximumSize();
        const QSize areaMinimum = mainArea->minimumSize();
        const QSize areaSize = mainArea->size();

        QTest::keyClick(&window, Qt::Key_F);
        QVERIFY(window.isFullScreen());
        QVERIFY(window.isFullScreenLayout());
        QVERIFY(large->isVisible());
        QVERIFY(!small->isVisible());
        // With its area hidden the large picture can be visible only if it was moved out of it.
        // The name is passed along so that a failure tells which widget was still showing.
        for (const char *name : {"tableView", "playButton", "seekSlider", "mapButton", "mainContainerView"})
            QVERIFY2(!mainwindow::outlet(window, name)->isVisible(), name);
        QVERIFY(processEventsUntil([&] {
            return QRect(large->mapTo(&window, QPoint()), large->size()) == window.rect();
        }));

        // Escape leaves; the area holds the picture's size until the window has settled.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isFullScreen());
        QVERIFY(!window.isFullScreenLayout());
        // Equal minimum and maximum pin the area to its old size, so the layout cannot squeeze or
        // stretch it while the window shrinks back.
        QCOMPARE(mainArea->minimumSize(), areaSize);
        QCOMPARE(mainArea->maximumSize(), areaSize);
        QCOMPARE(large->parentWidget(), mainArea);
        QCOMPARE(small->parentWidget(), subArea);
        QVERIFY(large->isVisible() && small->isVisible());
        QVERIFY(mainwindow::table(window)->isVisible());
        // Waits for the maximum alone and then compares the minimum at once, so both limits have
        // to be given back together.
        QVERIFY(processEventsUntil([&] { return mainArea->maximumSize() == areaMaximum; }));
        QCOMPARE(mainArea->minimumSize(), areaMinimum);
    }

    void mapButtonHiddenBeforeFullScreenStaysHidden()
    {
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.onMap();
        // The first call enters full screen and the second leaves it. Leaving must not simply show
        // every widget: with the map open, mapButton was hidden beforehand.
        window.onFullScreen();
        window.onFullScreen();
        QVERIFY(!button(window, "mapButton")->isVisible());
        QVERIFY(window.mapViewController()->isVisible());
        window.close();
    }

    void mapClosedDuringFullScreenLeavesNoCloseButtonAfterIt()
    {
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.onMap();
        QVERIFY(button(window, "closeMapButton")->isVisible());
        window.onFullScreen();
        // The map goes while the buttons are hidden. Leaving has to choose them by the map's state
        // at that moment; putting back what was visible on entering would bring up closeMapButton
        // for a map that is gone.
        window.mapViewController()->close();
        window.onFullScreen();
        QVERIFY(!button(window, "closeMapButton")->isVisible());
        QVERIFY(button(window, "mapButton")->isVisible());
    }

private:
    // A member rather than a local of initTestCase(), so the folder exists until the last test has
    // run; QTemporaryDir removes it when destroyed.
    QTemporaryDir _settings;
};

// Written out instead of using QTEST_MAIN, to fit the call of programMounts() between creating the
// application and running the first test. The tests later mount and unmount on the same table.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Before the settings service first looks at the volumes.
    programMounts();
    MainWindowIntegrationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainwindow_integration_test.moc"
