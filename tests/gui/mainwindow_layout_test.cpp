// The main window at the sizes users have (a small laptop's work area, a full HD screen), in
// each language, and what it keeps of itself from one start to the next.

#include "AppDelegate.h"
#include "ExportViewController.h"
#include "MainWindowFixture.h"
#include "TripTableModel.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

using namespace mainwindow;

Q_DECLARE_METATYPE(SpeedUnit)


class MainWindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolate(_settings);
        // The application's own names, so that QSettings() finds the preferences file.
        QCoreApplication::setOrganizationName(QString::fromLatin1(kPreferencesName));
        QCoreApplication::setApplicationName(QString::fromLatin1(kPreferencesName));
    }

    void cleanup()
    {
        QSettings(kPreferencesName, kPreferencesName).clear();
        qDeleteAll(qApp->findChildren<QTranslator *>());
        AppDelegate::installTranslation(*qApp);
    }

    // The window fits a 1280x720 screen with a panel and a title bar, with every control
    // reachable there and on a full HD screen, whatever the language's text lengths.
    void fitsSmallAndLargeScreensInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("French") << QStringLiteral("fr");
        QTest::newRow("Korean") << QStringLiteral("ko");
    }

    void fitsSmallAndLargeScreensInEveryLanguage()
    {
        QFETCH(QString, language);
        QSettings(kPreferencesName, kPreferencesName).setValue(kLanguagesKey, QStringList {language});
        QCOMPARE(AppDelegate::installTranslation(*qApp), language);
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
        QVERIFY2(minimum.width() <= 1100 && minimum.height() <= 620,
                 qPrintable(QStringLiteral("%1x%2").arg(minimum.width()).arg(minimum.height())));

        // 1280x720 less a 32-pixel panel and a 30-pixel title bar; full HD likewise.
        for (const QSize &size : {QSize(1280, 658), QSize(1920, 1018)}) {
            window.resize(size);
            QTRY_COMPARE(window.size(), size);
            QCoreApplication::processEvents();
            const QStringList faults = unreachableControls(window);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
        }
    }

    // A larger window gives its room to the pictures first; the table keeps a useful share.
    void aLargerWindowGivesThePicturesTheRoom()
    {
        MainViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *mainArea = outlet(window, "mainContainerView");
        QWidget *subArea = outlet(window, "subContainerView");
        QTableView *list = table(window);

        window.resize(1280, 658);
        QTRY_COMPARE(window.size(), QSize(1280, 658));
        const QSize smallMain = mainArea->size();
        const int smallTable = list->height();

        window.resize(1920, 1018);
        QTRY_COMPARE(window.size(), QSize(1920, 1018));
        QCoreApplication::processEvents();
        const QSize largeMain = mainArea->size();
        const int largeTable = list->height();
        const QByteArray sizes = QStringLiteral("main %1x%2 -> %3x%4, table %5 -> %6")
                                     .arg(smallMain.width())
                                     .arg(smallMain.height())
                                     .arg(largeMain.width())
                                     .arg(largeMain.height())
                                     .arg(smallTable)
                                     .arg(largeTable)
                                     .toUtf8();
        // The large picture takes most of the added height and width.
        QVERIFY2(largeMain.height() - smallMain.height() > 2 * (largeTable - smallTable), sizes.constData());
        QVERIFY2(largeMain.width() - smallMain.width() > 300, sizes.constData());
        QVERIFY2(largeMain.height() >= 500 && subArea->height() >= 250, sizes.constData());
        // The table still shows several rows.
        QVERIFY2(smallTable >= 96 && largeTable >= 150, sizes.constData());
    }

    // Size and place, "Group by trip" as the user clicked it and the speed unit come back at the next start.
    void sizePlaceAndGroupingAreKept()
    {
        {
            MainViewController window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(1100, 640);
            QTRY_COMPARE(window.size(), QSize(1100, 640));
            outlet<QCheckBox>(window, "groupByTripCheckBox")->click();
            QVERIFY(window.tripModel());
            QCOMPARE(window.playbackService().speedUnit(), SpeedUnit::mph);
            outlet<QAbstractButton>(window, "speedUnit")->click();
            QCOMPARE(window.playbackService().speedUnit(), SpeedUnit::kmh);
            window.close();
        }
        // A window made without the preferences (a test's, say) starts ungrouped.
        {
            MainViewController window;
            QVERIFY(!window.tripModel());
        }
        MainViewController window;
        window.restorePreferences();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1100, 640));
        QVERIFY(outlet<QCheckBox>(window, "groupByTripCheckBox")->isChecked());
        QVERIFY(window.tripModel());
        QCOMPARE(window.playbackService().speedUnit(), SpeedUnit::kmh);
    }

    // The first start opens at a comfortable size, not squeezed to the window's smallest.
    void theFirstStartOpensAtAComfortableSize()
    {
        MainViewController window;
        window.restorePreferences();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), MainViewController::kFirstSize);
        QVERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));
    }

    // Until the user picks a unit, speeds are in the unit of the language's country.
    void theFirstStartTakesTheRoadsUnitOfTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<SpeedUnit>("unit");
        QTest::newRow("United States") << QStringLiteral("en_US") << SpeedUnit::mph;
        QTest::newRow("Britain") << QStringLiteral("en_GB") << SpeedUnit::mph;
        QTest::newRow("France") << QStringLiteral("fr_FR") << SpeedUnit::kmh;
        QTest::newRow("Korea") << QStringLiteral("ko_KR") << SpeedUnit::kmh;
    }

    void theFirstStartTakesTheRoadsUnitOfTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(SpeedUnit, unit);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        MainViewController window;
        window.restorePreferences();
        QLocale::setDefault(before);
        QCOMPARE(window.playbackService().speedUnit(), unit);
    }

    // A window closed maximised opens maximised; one closed in full screen opens as it was before.
    void maximisedIsKeptFullScreenIsNot()
    {
        {
            MainViewController window;
            window.showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(window.isMaximized());
            window.close();
        }
        {
            MainViewController window;
            window.restorePreferences();
            QVERIFY(window.windowState() & Qt::WindowMaximized);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY(window.isMaximized());
            window.setWindowState(Qt::WindowFullScreen);
            QTRY_VERIFY(window.isFullScreen());
            window.close();
        }
        MainViewController window;
        window.restorePreferences();
        QVERIFY(!(window.windowState() & Qt::WindowFullScreen));
    }

    // The export window opens with the kinds, layout, mirror and overlay of the last export asked for.
    void exportChoicesAreKept()
    {
        const QList<ExportRequest> requests {ExportRequest {}};
        {
            ExportViewController dialog(requests, QStringLiteral("one recording"));
            QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("originalCheck"))->isChecked(), true);
            dialog.findChild<QCheckBox *>(QStringLiteral("originalCheck"))->setChecked(false);
            dialog.findChild<QCheckBox *>(QStringLiteral("compositeCheck"))->setChecked(true);
            dialog.findChild<QComboBox *>(QStringLiteral("layoutCombo"))->setCurrentIndex(2);
            dialog.findChild<QCheckBox *>(QStringLiteral("mirrorCheck"))->setChecked(true);
            dialog.findChild<QCheckBox *>(QStringLiteral("overlayCheck"))->setChecked(false);
            // A folder that is not there: the export does not start, the choices are kept.
            dialog.findChild<QLineEdit *>(QStringLiteral("folderEdit"))->setText(_settings.filePath(QStringLiteral("none")));
            dialog.exportButton()->click();
            QVERIFY(!dialog.isExporting());
        }
        ExportViewController dialog(requests, QStringLiteral("one recording"));
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("originalCheck"))->isChecked(), false);
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("compositeCheck"))->isChecked(), true);
        QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("layoutCombo"))->currentIndex(), 2);
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("mirrorCheck"))->isChecked(), true);
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("overlayCheck"))->isChecked(), false);
        QVERIFY(dialog.findChild<QComboBox *>(QStringLiteral("layoutCombo"))->isEnabled());
    }

    void cleanupTestCase() { checkLeaksWhileTheGlDriverIsLoaded(); }

private:
    QTemporaryDir _settings;
};

QTEST_MAIN(MainWindowLayoutTest)
#include "mainwindow_layout_test.moc"
