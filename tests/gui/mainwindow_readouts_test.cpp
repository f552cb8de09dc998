/*
 * Drives a main window that never plays a recording and checks what its controls then show. The
 * table-driven tests call the window's static formatters, while the others build a window, call
 * its reporting methods as the playback service would, and read the labels, sliders and buttons
 * back by object name. The window reads process-wide state: the stored preferences, the default
 * locale and the translators installed on the application. The settings folder is therefore set up
 * before the first test, and translators are dropped after each one. The language test walks
 * through two program starts inside one process, so its order of steps matters.
 */
#include "AppDelegate.h"
#include "MainWindowFixture.h"
#include "VideoOpenGLView.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTranslator>

#include <limits>

using namespace mainwindow;

// The read-outs, the status rule and the languages of the main window, without playing.
class MainWindowReadoutsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Qt Test pairs a slot with its _data slot by name and runs it once for each row, so renaming
    // one means renaming the other.
    void timeFormat_data();
    void timeFormat();
    void speedTexts_data();
    void speedTexts();
    void speedPositions_data();
    void speedPositions();
    void readoutsShowWhatTheServiceReports();
    void speedUnitButtonSwitchesUnits();
    void statusRuleDrivesPlayButtonAndSeekSlider();
    void controlsAndShortcutsExistUnderTheirNames();
    void choosingFrenchStoresItQuitsAndTheNextStartIsFrench();

private:
    // Held as a member so that the folder outlives every test; its destructor removes it from
    // disk.
    QTemporaryDir _settings;
};

// Runs once before the first test, so no window is built before the settings folder is in place.
void MainWindowReadoutsTest::initTestCase()
{
    isolate(_settings);
}

void MainWindowReadoutsTest::cleanup()
{
    // The translators are children of the application and would outlive the test that installed
    // them. Deleting one also uninstalls it, so the next test starts with untranslated texts.
    qDeleteAll(qApp->findChildren<QTranslator *>());
}

void MainWindowReadoutsTest::timeFormat_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << 0.0 << "00:00";
    // Fractions are cut off, not rounded: 59.99 would otherwise read as 01:00.
    QTest::newRow("59.99") << 59.99 << "00:59";
    QTest::newRow("75.9") << 75.9 << "01:15";
    // Minutes run on past 59 with no hours field, so 3600 s is 60:00 and 6000 s needs three
    // digits.
    QTest::newRow("3600") << 3600.0 << "60:00";
    QTest::newRow("6000") << 6000.0 << "100:00";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "--:--";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "--:--";
    // 1e19 is finite but above the largest signed 64-bit integer, about 9.22e18, so a check for
    // infinity and NaN alone would let it through to the integer conversion.
    QTest::newRow("past 64 bits") << 1e19 << "--:--";
}

void MainWindowReadoutsTest::timeFormat()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(MainViewController::timeString(seconds), text);
}

void MainWindowReadoutsTest::speedTexts_data()
{
    QTest::addColumn<double>("knots");
    // The unit travels as an int, which needs no metatype for SpeedUnit, and is cast back in the
    // test.
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");

    // One knot is 1.852 km/h, so 10 knots are 18.52 km/h, shown as 19. In mph they are about
    // 11.51, shown as 12. Both rows would fail if the value were truncated.
    QTest::newRow("10 knots in km/h") << 10.0 << int(SpeedUnit::kmh) << "19";
    QTest::newRow("10 knots in mph") << 10.0 << int(SpeedUnit::mph) << "12";
    QTest::newRow("standing") << 0.0 << int(SpeedUnit::mph) << "0";
}

void MainWindowReadoutsTest::speedTexts()
{
    QFETCH(double, knots);
    QFETCH(int, unit);
    QFETCH(QString, text);
    QCOMPARE(MainViewController::speedString(knots, SpeedUnit(unit)), text);
}

void MainWindowReadoutsTest::speedPositions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("factor");

    QTest::newRow("1") << 1 << 0.5;
    QTest::newRow("2") << 2 << 0.75;
    QTest::newRow("3 is normal") << 3 << 1.0;
    QTest::newRow("4") << 4 << 1.5;
    QTest::newRow("5") << 5 << 2.0;
    // Positions outside 1 to 5 fall back to factor 1.0 and are not clamped to the nearest end: 6
    // gives 1.0, not 2.0.
    QTest::newRow("0 plays at normal speed") << 0 << 1.0;
    QTest::newRow("6 plays at normal speed") << 6 << 1.0;
    QTest::newRow("-1 plays at normal speed") << -1 << 1.0;
}

void MainWindowReadoutsTest::speedPositions()
{
    QFETCH(int, position);
    QFETCH(double, factor);
    QCOMPARE(MainViewController::speedFactor(position), factor);
}

void MainWindowReadoutsTest::readoutsShowWhatTheServiceReports()
{
    MainViewController window;
    // The slider counts thousandths of a second while the labels show whole ones: 75.9 s becomes a
    // maximum of 75900 and the text 01:15.
    window.progressWithMin(0, 75.9);
    window.progressWithCurrent(59.99);
    QCOMPARE(text(window, "totalTimeTextField"), QStringLiteral("01:15"));
    QCOMPARE(text(window, "timeTextField"), QStringLiteral("00:59"));
    auto *seek = outlet<QAbstractSlider>(window, "seekSlider");
    QCOMPARE(seek->maximum(), 75900);
    QCOMPARE(seek->value(), 59990);

    // The values in the language's own way: a decimal comma in French.
    const struct {
        const char *locale;
        const char *x, *y, *z;
    } languages[] = {{"en_US", "X:0.12", "Y:-1.5", "Z:0.98"}, {"fr_FR", "X:0,12", "Y:-1,5", "Z:0,98"}};
    // Copies the default locale, which is global to the process, so that it can be put back after
    // the loop.
    const QLocale before;
    for (const auto &language : languages) {
        QLocale::setDefault(QLocale(QString::fromLatin1(language.locale)));
        // The values arrive as text with a decimal point whatever the language; the window
        // reformats them by the default locale in force at the time of the call.
        window.gsenserWithX(QStringLiteral("0.12"), QStringLiteral("-1.5"), QStringLiteral("0.98"), 0.5);
        QCOMPARE(text(window, "gSensorXLabel"), QString::fromLatin1(language.x));
        QCOMPARE(text(window, "gSensorYLabel"), QString::fromLatin1(language.y));
        QCOMPARE(text(window, "gSensorZLabel"), QString::fromLatin1(language.z));
    }
    QLocale::setDefault(before);

    auto *gps = outlet<QLabel>(window, "gpsImageView");
    // A pixmap's cache key identifies its contents, so a different key later shows that the icon
    // was exchanged.
    const qint64 offIcon = gps->pixmap(Qt::ReturnByValue).cacheKey();
    window.gpsWithTimestamp(QDateTime::currentDateTimeUtc(), 10, {47.4, -122.25}, QStringLiteral("N 47º 24' 00''"),
                            QString());
    // The speed is kept in knots as reported; only the label is converted, here to mph.
    QCOMPARE(window.currentSpeed(), 10.0);
    QCOMPARE(text(window, "speedLabel"), QStringLiteral("12"));
    QCOMPARE(text(window, "gpsLatitudeLabel"), QStringLiteral("N 47º 24' 00''"));
    QVERIFY(text(window, "gpsLongitudeLabel").isEmpty());
    QVERIFY(gps->pixmap(Qt::ReturnByValue).cacheKey() != offIcon);

    // A moment without a fix keeps nothing of the fix before it.
    window.gpsWithoutFix();
    QCOMPARE(text(window, "speedLabel"), QStringLiteral("--"));
    QCOMPARE(text(window, "gpsLatitudeLabel"), QStringLiteral("No fix"));
    QVERIFY(text(window, "gpsLongitudeLabel").isEmpty());
    // Compares pixels because an image loaded separately need not share a cache key with the one
    // on the label.
    QCOMPARE(gps->pixmap(Qt::ReturnByValue).toImage(), QPixmap(QStringLiteral(":/images/gps_icon_gps_off.png")).toImage());
    // Reports the fix again, which shows that the read-out recovers from "--" and gives the reset
    // below a speed to clear.
    window.gpsWithTimestamp(QDateTime::currentDateTimeUtc(), 10, {47.4, -122.25}, QStringLiteral("N 47º 24' 00''"),
                            QString());
    QCOMPARE(text(window, "speedLabel"), QStringLiteral("12"));

    window.resetDisplay();
    QCOMPARE(text(window, "speedLabel"), QStringLiteral("0"));
    QCOMPARE(window.currentSpeed(), 0.0);
    QVERIFY(text(window, "gpsLatitudeLabel").isEmpty());
    QCOMPARE(text(window, "timeTextField"), QStringLiteral("00:00"));
    QCOMPARE(seek->value(), 0);
    // The reset returns the position to zero but leaves the slider's range at the length reported
    // before.
    QCOMPARE(seek->maximum(), 75900);
}

void MainWindowReadoutsTest::speedUnitButtonSwitchesUnits()
{
    MainViewController window;
    QCOMPARE(window.playbackService().speedUnit(), SpeedUnit::mph);
    window.gpsWithTimestamp(QDateTime::currentDateTimeUtc(), 10, {}, QString(), QString());
    auto *unit = outlet<QAbstractButton>(window, "speedUnit");
    const qint64 mphIcon = unit->icon().cacheKey();

    unit->click();
    QCOMPARE(window.playbackService().speedUnit(), SpeedUnit::kmh);
    // The label changes on the click with no new GPS report, so the window must convert the speed
    // it last received.
    QCOMPARE(text(window, "speedLabel"), QStringLiteral("19"));
    QVERIFY(unit->icon().cacheKey() != mphIcon);
    unit->click();
    QCOMPARE(window.playbackService().speedUnit(), SpeedUnit::mph);
    QCOMPARE(text(window, "speedLabel"), QStringLiteral("12"));
}

void MainWindowReadoutsTest::statusRuleDrivesPlayButtonAndSeekSlider()
{
    MainViewController window;
    auto *play = outlet<QAbstractButton>(window, "playButton");
    auto *seek = outlet<QWidget>(window, "seekSlider");
    // A snapshot needs a picture: only a recording open (playing or paused) has one.
    auto *snapshot = outlet<QWidget>(window, "snapShotButton");
    QCOMPARE(window.viewerStatus(), ViewerStatus::unloaded);
    QVERIFY(!play->isEnabled());
    QVERIFY(!seek->isEnabled());
    QVERIFY(!snapshot->isEnabled());

    window.didUpdateWithHasList(true);
    QCOMPARE(window.viewerStatus(), ViewerStatus::load);
    QVERIFY(play->isEnabled());
    QVERIFY(seek->isEnabled());
    QVERIFY(!play->isChecked());
    QVERIFY(!snapshot->isEnabled());

    // The forced stop of the rule reports load again, which is stored; the controls stay as
    // the rule left them for unloaded.
    window.didUpdateWithHasList(false);
    // Polled, since the status may reach load only after events have run.
    QTRY_COMPARE(window.viewerStatus(), ViewerStatus::load);
    // Lets events still pending run, so that a late change enabling the controls would be caught.
    // Status load and disabled controls hold together here, unlike after a list arrives.
    QTest::qWait(50);
    QVERIFY(!play->isEnabled());
    QVERIFY(!seek->isEnabled());
}

void MainWindowReadoutsTest::controlsAndShortcutsExistUnderTheirNames()
{
    MainViewController window;
    for (const char *name : {"mainContainerView", "subContainerView", "filenameTextField", "timeTextField",
                             "totalTimeTextField", "gSensorXLabel", "gSensorYLabel", "gSensorZLabel",
                             "activityIndicator", "playButton", "seekSlider", "volumeButton", "volumeSlider",
                             "speedSlider", "brightnessSlider", "contrastSlider", "gpsImageView",
                             "gpsLatitudeLabel", "gpsLongitudeLabel", "speedLabel", "speedUnit", "settingButton",
                             "saveButton", "mapButton", "closeMapButton", "alwaysButton", "eventButton",
                             "parkingButton", "parkingEventButton", "manualButton", "tableView", "openPanelButton",
                             "trashButton", "_gSensorView"})
        QVERIFY2(window.findChild<QWidget *>(QString::fromLatin1(name)), name);
    QCOMPARE(window.videoViews().size(), 2);
    QCOMPARE(window.currentMainVideoView(), window.mainVideoView());
    QVERIFY(window.mainVideoView()->parentWidget() == outlet<QWidget>(window, "mainContainerView"));
    QVERIFY(window.subVideoView()->parentWidget() == outlet<QWidget>(window, "subContainerView"));
    QCOMPARE(MainViewController::shared(), &window);

    // The delete button does nothing and shows it.
    QVERIFY(!outlet<QAbstractButton>(window, "trashButton")->isEnabled());

    // The picture controls start at their neutral values.
    QCOMPARE(outlet<QAbstractSlider>(window, "speedSlider")->minimum(), 1);
    QCOMPARE(outlet<QAbstractSlider>(window, "speedSlider")->maximum(), 5);
    QCOMPARE(outlet<QAbstractSlider>(window, "speedSlider")->value(), 3);
    QCOMPARE(outlet<QAbstractSlider>(window, "brightnessSlider")->value(), 50);
    QCOMPARE(outlet<QAbstractSlider>(window, "contrastSlider")->value(), 50);

    // Collects the shortcuts of the window and its descendants. Both lists are sorted because the
    // search order carries no meaning, and comparing them whole means that an additional or
    // doubled shortcut fails the test just as a lost one does.
    QStringList keys;
    for (const QShortcut *shortcut : window.findChildren<QShortcut *>())
        keys << shortcut->key().toString();
    keys.sort();
    QStringList expected {"Down", "F", "Left", "Right", "Space", "Up",
                          // steps, markers, the export span's marks and clearing them
                          ",", ".", "[", "]", "I", "O", "Esc",
                          // the map
                          "M"};
    expected.sort();
    QCOMPARE(keys, expected);
    QVERIFY(outlet<QWidget>(window, "playButton")->toolTip().contains(QLatin1String("Space")));
    QVERIFY(outlet<QWidget>(window, "nextButton")->toolTip().contains(QLatin1String("Down")));
}

void MainWindowReadoutsTest::choosingFrenchStoresItQuitsAndTheNextStartIsFrench()
{
    // Removes any stored choice first, so that the window below starts in English.
    QSettings(kPreferencesName, kPreferencesName).remove(kLanguagesKey);
    AppDelegate::installTranslation(*qApp);
    {
        // The inner scope destroys this window before the second start builds its own.
        MainViewController window;
        QCOMPARE(outlet<QAbstractButton>(window, "eventButton")->text(), QStringLiteral("Event"));
        outlet<QAbstractButton>(window, "languageButton")->click();
        // The sheet is looked up straight after the click, so the click must create it and return
        // without waiting for an answer.
        auto *sheet = window.findChild<QDialog *>(QStringLiteral("LocaleViewController"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        sheet->findChild<QComboBox *>(QStringLiteral("popUpButton"))->setCurrentIndex(1);
        // Queued so that the button is pressed once exec() below is running; a quit requested
        // before the loop starts would have no effect.
        QTimer::singleShot(0, sheet, [sheet] {
            sheet->findChild<QPushButton *>(QStringLiteral("selectButton"))->click();
        });
        // If the choice does not quit the application, the loop ends after five seconds with -1
        // and the comparison with 0 fails instead of hanging.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }
    // Read through a new QSettings object; the choice is stored as a list holding one language
    // code.
    QCOMPARE(QSettings(kPreferencesName, kPreferencesName).value(kLanguagesKey).toStringList(),
             QStringList {QStringLiteral("fr")});

    // The next start.
    qDeleteAll(qApp->findChildren<QTranslator *>());
    // With the old translators gone, the language can come only from the stored preference. It is
    // installed before the window is built, as at a real start.
    QCOMPARE(AppDelegate::installTranslation(*qApp), QStringLiteral("fr"));
    MainViewController window;
    QCOMPARE(outlet<QAbstractButton>(window, "eventButton")->text(), QStringLiteral("Événement"));
    QCOMPARE(outlet<QWidget>(window, "playButton")->toolTip(), QStringLiteral("Lecture ou pause (Espace)"));
    QCOMPARE(window.tableModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Heure"));
    QCOMPARE(text(window, "speedCaption"), QStringLiteral("Vitesse"));
}

// Supplies main() with the QApplication that widgets need. The .moc include has to follow because
// the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(MainWindowReadoutsTest)
#include "mainwindow_readouts_test.moc"
