#include "AppDelegate.h"
#include "ArchiveFolder.h"
#include "ArchiveImport.h"
#include "ArchiveIndex.h"
#include "ArchiveViewController.h"
#include "FrameStrip.h"
#include "MainWindowFixture.h"
#include "ShownPicture.h"
#include "TileHosts.h"
#include "MapViewController.h"
#include "MediaListService.h"
#include "VideoOpenGLView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QProgressBar>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace mainwindow;

// The Archive window on the sample card: an import with progress off the main thread, a find by
// event kind shown on the map and in the list, and a found moment played in the main window.
class ArchiveWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void anImportedJoltIsFoundAndPlaysFromItsMoment();
    void aBoxDrawnOnTheMapFindsWhatPassedInsideIt();
    void theListShowsTheArchivedRecordingsOfTheDates();
    void aMapServerOutOfReachIsNamedOverTheMap();

private:
    QTemporaryDir _settings;
    QTemporaryDir _archive;
    QString _card;
};

void ArchiveWindowTest::initTestCase()
{
    isolate(_settings);
    _card = sampleRecordings();
    if (_card.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
    QSettings(kPreferencesName, kPreferencesName).setValue(kMapPluginKey, QStringLiteral("itemsoverlay"));
    archive::setDefaultFolder(_archive.path());
}

namespace {

// Shows the main window and opens its Archive window with the button, as a user would.
ArchiveViewController *openArchive(MainViewController &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    outlet<QPushButton>(window, "archiveButton")->click();
    return window.archiveViewController();
}

}  // namespace

void ArchiveWindowTest::cleanupTestCase()
{
    checkLeaksWhileTheGlDriverIsLoaded();
}

void ArchiveWindowTest::anImportedJoltIsFoundAndPlaysFromItsMoment()
{
    MainViewController window;
    ArchiveViewController *archive = openArchive(window);
    QVERIFY(archive);
    QTRY_VERIFY(archive->isVisible());
    QCOMPARE(archive->archiveFolder(), _archive.path());

    QSignalSpy imported(archive, &ArchiveViewController::importFinished);
    archive->importCard(QFileInfo(_card).path());
    QVERIFY(archive->isImporting());
    QVERIFY(archive->findChild<QProgressBar *>("importProgress")->isVisible());
    QVERIFY(imported.wait(120000));
    const auto result = imported.first().first().value<ArchiveImportResult>();
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.copied, QDir(_card).entryList(QDir::Files).size());
    QVERIFY(!archive->findChild<QProgressBar *>("importProgress")->isVisible());

    QSignalSpy shown(archive, &ArchiveViewController::shown);
    archive->setDates(QDate(2018, 3, 1), QDate(2018, 3, 1));
    archive->findChild<QComboBox *>("eventBox")->setCurrentIndex(1);
    archive->findChild<QPushButton *>("findButton")->click();
    QVERIFY(shown.wait(30000));
    QCOMPARE(archive->moments().size(), 1);
    const ArchiveMoment jolt = archive->moments().first();
    QCOMPARE(QFileInfo(jolt.path).fileName(), QStringLiteral("2018-03-01-09h-06m-00s_F_event.mp4"));
    QVERIFY(std::abs(jolt.offset - 2.5) < 0.2);
    QVariant routes, marks;
    QMetaObject::invokeMethod(archive->mapItem(), "routeCount", Q_RETURN_ARG(QVariant, routes));
    QMetaObject::invokeMethod(archive->mapItem(), "markCount", Q_RETURN_ARG(QVariant, marks));
    QVERIFY(routes.toInt() > 0);
    QCOMPARE(marks.toInt(), 1);

    // The moment plays in the main window from its archive copy (within its trip, if it is part of
    // one) from 2.5 s on: both views show pictures of the event recording from its 75th on. It
    // does so too when the list shows only another mode, and the list then shows every mode.
    struct Case {
        const char *name;
        const char *listButton;  // checked before the moment is chosen; none for every mode
    };
    const Case cases[] = {{"every mode listed", nullptr}, {"only Normal listed", "alwaysButton"}};
    auto *manager = window.playbackService().getplaybackManager();
    const QUrl url = QUrl::fromLocalFile(_archive.filePath(jolt.path));
    const auto listed = [&] {
        for (const Media &media : window.mediaList().mediaList()) {
            if (media.url() == url)
                return true;
        }
        return false;
    };
    for (const Case &c : cases) {
        if (c.listButton) {
            // Away from the moment first, so it is the choice that brings the pictures back; well
            // before the trip's end, as an end reached meanwhile would race the choice.
            const double start = window.playbackService().startOfRecording(url).value_or(0);
            window.playbackService().setPosition(start + 10);
            QTRY_VERIFY_WITH_TIMEOUT(manager->getPosition() - start > 8, 10000);
            outlet<QAbstractButton>(window, c.listButton)->click();
            QVERIFY2(!listed(), c.name);
        }
        archive->chooseMoment(0);
        QTRY_COMPARE_WITH_TIMEOUT(text(window, "filenameTextField"), QFileInfo(jolt.path).fileName(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(manager->playStatus(), 1, 30000);
        // The same recording may be playing already, away from the moment: the choice is taken
        // once the position is at the moment.
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const double at = manager->getPosition() - window.playbackService().startOfRecording(url).value_or(0);
                return at >= jolt.offset - 0.05 && at < 6;
            }(),
            c.name, 30000);
        const double start = window.playbackService().startOfRecording(url).value_or(0);
        window.playbackService().pause();
        QTRY_COMPARE(manager->playStatus(), 2);
        const double at = manager->getPosition() - start;
        QVERIFY2(at >= jolt.offset - 0.05 && at < 6, qPrintable(QStringLiteral("%1: %2").arg(c.name).arg(at)));
        const auto shows = [&](VideoOpenGLView *view) {
            const int picture = frameStripNumber(shownPicture(*view));
            return picture >= 75 && picture < 180;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shows(window.mainVideoView()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shows(window.subVideoView()), 10000);
        QVERIFY2(listed(), c.name);
        for (QAbstractButton *button : window.listButtons())
            QVERIFY2(!button->isChecked(), c.name);
    }
    archive->close();

    // Opened again on an archive that holds drives, the window shows the routes of the latest
    // month in view from its first find on, though the map gets its size only after that find.
    QTRY_VERIFY(!window.archiveViewController());
    outlet<QPushButton>(window, "archiveButton")->click();
    archive = window.archiveViewController();
    QVERIFY(archive);
    QSignalSpy reopened(archive, &ArchiveViewController::shown);
    QVERIFY(reopened.wait(30000));
    const auto inView = [&] {
        QVariant box;
        QMetaObject::invokeMethod(archive->mapItem(), "visibleBox", Q_RETURN_ARG(QVariant, box));
        const QVariantList edges = box.toList();
        return edges.size() == 4 && edges[0].toDouble() <= *jolt.latitude && *jolt.latitude <= edges[2].toDouble() &&
               edges[1].toDouble() <= *jolt.longitude && *jolt.longitude <= edges[3].toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(inView(), 10000);
    archive->close();
}

void ArchiveWindowTest::aBoxDrawnOnTheMapFindsWhatPassedInsideIt()
{
    // The archive may hold the card already; an import then copies nothing.
    const ArchiveImportResult imported = ArchiveImport::run(QFileInfo(_card).path(), _archive.path());
    QVERIFY2(imported.ok, qPrintable(imported.error));

    MainViewController window;
    ArchiveViewController *archive = openArchive(window);
    QVERIFY(archive);
    QSignalSpy shown(archive, &ArchiveViewController::shown);
    QVERIFY(shown.wait(30000));
    const QDate day(2018, 3, 1);
    archive->setDates(day, day);
    archive->findChild<QPushButton *>("findButton")->click();
    QVERIFY(shown.wait(30000));
    const QVector<ArchiveMoment> unboxed = archive->moments();

    ArchiveIndex index;
    QVERIFY(index.open(archive::indexFile(_archive.path())));
    ArchiveQuery query;
    query.fromMs = day.startOfDay().toMSecsSinceEpoch();
    query.toMs = day.addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
    const QVector<ArchiveRoute> routes = index.routes(*query.fromMs, *query.toMs, 1);
    QVERIFY(!routes.isEmpty() && routes.first().fixes.size() > 2);
    const ArchiveFix place = routes.first().fixes[routes.first().fixes.size() / 2];

    // The map shows some 100 m around a fix of the route; the drags go across its middle.
    QQuickItem *map = archive->mapItem();
    QMetaObject::invokeMethod(map, "showBox", Q_ARG(QVariant, place.latitude - 0.0005), Q_ARG(QVariant, place.longitude - 0.0005),
                              Q_ARG(QVariant, place.latitude + 0.0005), Q_ARG(QVariant, place.longitude + 0.0005));
    QQuickWindow *view = map->window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QPoint middle(int(map->width() / 2), int(map->height() / 2));
    const QPoint corner(int(map->width() / 5), int(map->height() / 5));
    const auto drag = [&](Qt::KeyboardModifiers modifiers) {
        QTest::mousePress(view, Qt::LeftButton, modifiers, middle - corner);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(view, middle - corner + 2 * corner * step / 10, 50);
        // A pause before the release, so a drag that pans the map does not fling it.
        QTest::qWait(300);
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, middle + corner);
    };
    const auto call = [&](const char *function) {
        QVariant value;
        QMetaObject::invokeMethod(map, function, Q_RETURN_ARG(QVariant, value));
        return value.toList();
    };

    // Without Shift a drag pans the map and finds nothing.
    const QVariantList before = call("visibleBox");
    drag(Qt::NoModifier);
    QTRY_VERIFY(call("visibleBox") != before);
    QTest::qWait(300);
    QCOMPARE(shown.count(), 2);
    QVERIFY(call("drawnBox").isEmpty());

    // With Shift it draws a box; the list holds exactly the moments that passed inside it, and
    // the box stays on the map until the next find.
    QMetaObject::invokeMethod(map, "showBox", Q_ARG(QVariant, place.latitude - 0.0005), Q_ARG(QVariant, place.longitude - 0.0005),
                              Q_ARG(QVariant, place.latitude + 0.0005), Q_ARG(QVariant, place.longitude + 0.0005));
    drag(Qt::ShiftModifier);
    QVERIFY(shown.wait(30000));
    const QVariantList drawn = call("drawnBox");
    QCOMPARE(drawn.size(), 4);
    const ArchiveQuery::Box box{drawn[0].toDouble(), drawn[1].toDouble(), drawn[2].toDouble(), drawn[3].toDouble()};
    QVERIFY(box.south < place.latitude && place.latitude < box.north);
    QVERIFY(box.west < place.longitude && place.longitude < box.east);
    query.box = box;
    const QVector<ArchiveMoment> expected = index.find(query);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(archive->moments().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const ArchiveMoment &m = archive->moments()[i];
        QCOMPARE(m.path, expected[i].path);
        QCOMPARE(m.offset, expected[i].offset);
        QVERIFY(m.latitude && box.south <= *m.latitude && *m.latitude <= box.north);
        QVERIFY(m.longitude && box.west <= *m.longitude && *m.longitude <= box.east);
    }

    archive->findChild<QPushButton *>("findButton")->click();
    QVERIFY(call("drawnBox").isEmpty());
    QVERIFY(shown.wait(30000));
    QCOMPARE(archive->moments().size(), unboxed.size());
    archive->close();
}

void ArchiveWindowTest::theListShowsTheArchivedRecordingsOfTheDates()
{
    const ArchiveImportResult imported = ArchiveImport::run(QFileInfo(_card).path(), _archive.path());
    QVERIFY2(imported.ok, qPrintable(imported.error));
    // A drive of another day beside the card's.
    const QString otherDay = QStringLiteral("2018-03-02-08h-00m-00s_F_normal.mp4");
    QVERIFY(QDir().mkpath(_archive.filePath(QStringLiteral("2018/03/02"))));
    QFile::remove(_archive.filePath(QStringLiteral("2018/03/02/") + otherDay));
    QVERIFY(QFile::copy(_card + QStringLiteral("/2018-03-01-09h-05m-30s_F_normal.mp4"),
                        _archive.filePath(QStringLiteral("2018/03/02/") + otherDay)));

    // The card's recordings as the list shows a card.
    MediaListService cardList;
    cardList.add(_card);
    QStringList cardNames;
    for (const Media &media : cardList.mediaList())
        cardNames << media.url().fileName();
    QVERIFY(!cardNames.isEmpty());

    MainViewController window;
    ArchiveViewController *archive = openArchive(window);
    QVERIFY(archive);
    QSignalSpy shown(archive, &ArchiveViewController::shown);
    QVERIFY(shown.wait(30000));
    const auto listed = [&] {
        QStringList names;
        for (const Media &media : window.mediaList().mediaList()) {
            if (!media.url().toLocalFile().startsWith(_archive.path() + QLatin1Char('/')))
                return QStringList{QStringLiteral("not archived: ") + media.url().toLocalFile()};
            names << media.url().fileName();
        }
        names.sort();
        return names;
    };
    QCOMPARE(listed(), QStringList());

    // Each click adds the recordings of the dates chosen to those listed already, as a card does.
    struct Case {
        const char *name;
        QDate from, to;
        QStringList added;
    };
    const Case cases[] = {
        {"the other day", QDate(2018, 3, 2), QDate(2018, 3, 2), {otherDay}},
        {"both days", QDate(2018, 2, 20), QDate(2018, 3, 2), cardNames},
        {"days with no drive", QDate(2018, 3, 3), QDate(2018, 3, 9), {}},
    };
    QStringList expected;
    auto *status = archive->findChild<QLabel *>(QStringLiteral("statusLabel"));
    for (const Case &c : cases) {
        expected += c.added;
        expected.removeDuplicates();
        expected.sort();
        status->clear();
        archive->setDates(c.from, c.to);
        archive->findChild<QPushButton *>(QStringLiteral("showInListButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(listed(), expected, 30000);
        QCOMPARE(status->text().isEmpty(), !c.added.isEmpty());
    }

    // A listed archive recording plays from the table.
    const QString chosen = QStringLiteral("2018-03-01-09h-06m-00s_F_event.mp4");
    const QVector<Media> &list = window.mediaList().mediaList();
    int row = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].url().fileName() == chosen)
            row = i;
    }
    QVERIFY(row >= 0);
    selectRow(window, row);
    QTest::keyClick(table(window), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(window, "filenameTextField"), chosen, 30000);
    auto *manager = window.playbackService().getplaybackManager();
    QTRY_COMPARE_WITH_TIMEOUT(manager->playStatus(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(frameStripNumber(shownPicture(*window.mainVideoView())) >= 0, 10000);
    window.playbackService().stopWithIsForce(true);
    archive->close();
}

QTEST_MAIN(ArchiveWindowTest)
#include "archive_window_test.moc"

// Offline the map is blank: it says why over itself, as the map window does.
void ArchiveWindowTest::aMapServerOutOfReachIsNamedOverTheMap()
{
    QVERIFY(tilehosts::preferUnreachableHost());
    QSettings preferences(kPreferencesName, kPreferencesName);
    {
        ArchiveViewController archive;
        archive.show();
        QVERIFY(QTest::qWaitForWindowExposed(&archive));
        QQuickItem *map = archive.mapItem();
        QVERIFY(map);
        QTRY_VERIFY_WITH_TIMEOUT(!map->property("notice").toString().isEmpty(), 15000);
        QVERIFY2(map->property("notice").toString().contains(QLatin1String("cannot be reached")),
                 qPrintable(map->property("notice").toString()));
        auto *notice = map->findChild<QQuickItem *>(QStringLiteral("noticeBox"));
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
    }
    preferences.setValue(kMapPluginKey, QStringLiteral("itemsoverlay"));
    preferences.remove(kMapTileHostKey);
}
