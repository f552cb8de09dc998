#include "DataSize.h"
#include "MainWindowFixture.h"
#include "ShownPicture.h"
#include "Media.h"
#include "MediaListService.h"
#include "TripTableModel.h"

#include "RecordingLength.h"

#include "FrameStrip.h"
#include "EventLoopProbe.h"
#include "PlaybackScreen.h"

#include <QDir>
#include <QElapsedTimer>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>

using namespace mainwindow;

// The recordings table grouped by trip, on the sample card. Its recordings, oldest first:
// 0 09:05:30 (20 s), 1 09:05:50 (5 s), 2 09:05:55 (5 s), 3 the event at 09:06:00 (6 s), 4 09:06:06
// (4 s) make one drive from 09:05:30 to 09:06:10; 5 motion, 6 parking, 7 manual and 8 the AVI
// pair stand alone, minutes apart.
class TripTableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void groupingShowsEachTripAboveItsRecordings();
    void offShowsTheRowsAsBefore();
    void aTripRowOpensAndClosesWithADoubleClick();
    void doubleClickOnARecordingUnderATripPlaysIt();
    void aTripPlaysThroughItsCutsWithBothViewsInStep();
    void theWindowAnswersWhileATripPlaysSnapshotsAreTakenAndItCloses();
    void lengthsAreReadWithoutHoldingTheWindow();
    void aSpanMarkedOverACutExportsBothRecordingsPieces();
    void checksAreTheRecordingsWhetherGroupedOrNot();
    void modeButtonsRegroupWhatTheyShow();
    void aRecordingOfNoKnownLengthStandsAloneInTimeOrder();
    void aDamagedRecordingAtADrivesEndIsPartOfItsTrip();

private:
    QCheckBox *groupByTrip() const { return outlet<QCheckBox>(*_window, "groupByTripCheckBox"); }
    // Turns grouping on and waits for the recordings' lengths, read off the window's thread.
    void groupByTripAndWait()
    {
        groupByTrip()->click();
        QVERIFY(_window->tripModel());
        QTRY_VERIFY_WITH_TIMEOUT(!_window->tripModel()->lengthsPending(), 10000);
    }
    QString cell(int row, RecordingsTableModel::Column column) const
    {
        const QAbstractItemModel *model = table(*_window)->model();
        return model->data(model->index(row, int(column))).toString();
    }
    // The texts of every row, column by column.
    QStringList rowsShown() const
    {
        QStringList rows;
        const QAbstractItemModel *model = table(*_window)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->data(model->index(row, column)).toString()
                             + model->data(model->index(row, column), Qt::CheckStateRole).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    void doubleClickRow(int row)
    {
        QTableView *rows = table(*_window);
        const QPoint at = rows->visualRect(rows->model()->index(row, 1)).center();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    qint64 frontBytes(int media) const
    {
        return QFileInfo(_window->mediaList().mediaList().at(media).url().toLocalFile()).size();
    }

    QTemporaryDir _settings;
    QString _card;
    MainViewController *_window = nullptr;
};

void TripTableTest::initTestCase()
{
    isolate(_settings);
    _card = sampleRecordings();
    if (_card.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
}

void TripTableTest::init()
{
    _window = new MainViewController;
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _window->addLocations({QUrl::fromLocalFile(_card)});
    QCOMPARE(_window->tableModel()->rowCount(), 9);
}

void TripTableTest::cleanup()
{
    delete _window;
    _window = nullptr;
}

void TripTableTest::groupingShowsEachTripAboveItsRecordings()
{
    using Column = RecordingsTableModel::Column;
    QVERIFY(!groupByTrip()->isChecked());
    groupByTripAndWait();
    TripTableModel *trips = _window->tripModel();
    QVERIFY(trips);
    QCOMPARE(table(*_window)->model(), trips);
    QCOMPARE(trips->tripCount(), 5);

    const struct {
        int row;
        QString mode;
        QString time;
        QList<int> recordings;
    } expected[] = {
        {0, "▾ Trip 0:40", "09:05:30 – 09:06:10", {0, 1, 2, 3, 4}},
        {6, "▾ Trip 0:04", "09:20:00 – 09:20:04", {5}},
        {8, "▾ Trip 0:04", "09:35:00 – 09:35:04", {6}},
        {10, "▾ Trip 0:05", "10:00:00 – 10:00:05", {7}},
        {12, "▾ Trip 0:04", "10:15:00 – 10:15:04", {8}},
    };
    QCOMPARE(trips->rowCount(), 14);
    const QString date = QLocale().toString(QDate(2018, 3, 1), QLocale::ShortFormat);
    for (const auto &trip : expected) {
        QCOMPARE(cell(trip.row, Column::mode), trip.mode);
        QCOMPARE(cell(trip.row, Column::date), date);
        QCOMPARE(cell(trip.row, Column::time), trip.time);
        qint64 bytes = 0;
        for (int media : trip.recordings)
            bytes += frontBytes(media);
        QCOMPARE(cell(trip.row, Column::size), displaySize(bytes));
        QVERIFY(trips->data(trips->index(trip.row, 0), Qt::FontRole).value<QFont>().bold());
        QCOMPARE(trips->mediaIndex(trip.row), -1);
        // Under it, its recordings in time order, set in, with the cells they have ungrouped.
        for (int i = 0; i < trip.recordings.size(); ++i) {
            const int row = trip.row + 1 + i;
            const int media = trip.recordings[i];
            QCOMPARE(trips->mediaIndex(row), media);
            QCOMPARE(trips->rowOfMedia(media), row);
            const QAbstractItemModel *flat = _window->tableModel();
            QCOMPARE(cell(row, Column::time), flat->data(flat->index(media, int(Column::time))).toString());
            QCOMPARE(cell(row, Column::mode).trimmed(), flat->data(flat->index(media, int(Column::mode))).toString());
            QVERIFY(cell(row, Column::mode).startsWith(QLatin1Char(' ')));
        }
    }
}

void TripTableTest::offShowsTheRowsAsBefore()
{
    const QStringList before = rowsShown();
    selectRow(*_window, 3);
    groupByTripAndWait();
    // The selection stays on its recording.
    QCOMPARE(selectedRow(*_window), 4);
    QVERIFY(rowsShown() != before);

    groupByTrip()->click();
    QVERIFY(!_window->tripModel());
    QCOMPARE(table(*_window)->model(), _window->tableModel());
    QCOMPARE(rowsShown(), before);
    QCOMPARE(selectedRow(*_window), 3);
}

void TripTableTest::aTripRowOpensAndClosesWithADoubleClick()
{
    groupByTripAndWait();
    TripTableModel *trips = _window->tripModel();
    doubleClickRow(0);
    QCOMPARE(trips->rowCount(), 9);
    QCOMPARE(cell(0, RecordingsTableModel::Column::mode), QStringLiteral("▸ Trip 0:40"));
    QCOMPARE(trips->rowOfMedia(2), -1);
    QCOMPARE(trips->mediaIndex(2), 5);
    // Nothing was played for the trip's row.
    QCOMPARE(_window->viewerStatus(), ViewerStatus::load);

    // A closed trip stays closed through a reload.
    _window->didChangeList();
    QCOMPARE(trips->rowCount(), 9);

    doubleClickRow(0);
    QCOMPARE(trips->rowCount(), 14);
    QCOMPARE(trips->mediaIndex(2), 1);
}

void TripTableTest::doubleClickOnARecordingUnderATripPlaysIt()
{
    groupByTripAndWait();
    doubleClickRow(2);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"),
                              _window->mediaList().mediaList().at(1).url().fileName(), 30000);
    QCOMPARE(_window->viewerStatus(), ViewerStatus::playing);

    // Next goes on to the recording after it in time, inside the same trip.
    _window->onNext();
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"),
                              _window->mediaList().mediaList().at(2).url().fileName(), 30000);
    QCOMPARE(selectedRow(*_window), 3);
}

// The drive plays as one from the recording double-clicked: the bar spans the trip, both views
// show the same picture across each cut, the table and the name follow the recording that plays,
// the last recording, which has no rear, shows the rear's logo, and a seek goes back over a cut.
void TripTableTest::aTripPlaysThroughItsCutsWithBothViewsInStep()
{
    const QVector<Media> &list = _window->mediaList().mediaList();
    PlaybackManager *manager = _window->playbackService().getplaybackManager();
    groupByTripAndWait();
    doubleClickRow(3);  // 09:05:55, 25 s into the trip; the event recording follows at 30 s
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), list.at(2).url().fileName(), 30000);
    auto *bar = outlet<QSlider>(*_window, "seekSlider");
    QTRY_COMPARE_WITH_TIMEOUT(bar->maximum(), 40 * MainViewController::kSeekSliderSteps, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->getPosition() > 25, 10000);

    struct Seen {
        int front;
        int rear;
        double position;
    };
    QVector<Seen> seen;
    QElapsedTimer waited;
    waited.start();
    while (manager->getPosition() < 31.5 && waited.elapsed() < 30000) {
        QCoreApplication::processEvents();
        const double position = manager->getPosition();
        seen.append({frameStripNumber(shownPicture(*_window->mainVideoView())),
                     frameStripNumber(shownPicture(*_window->subVideoView())), position});
    }
    QVERIFY2(manager->getPosition() >= 31.5, "playback went on over the cut");
    int cutsSeen = 0;
    int outOfStep = 0;
    for (int i = 0; i < seen.size(); ++i) {
        const Seen &s = seen[i];
        // The two grabs are a moment apart: the same picture, the next, or the two sides of the cut.
        const bool across = (s.front >= 148 && s.rear <= 1) || (s.rear >= 148 && s.front <= 1);
        if (s.front < 0 || s.rear < 0 || (std::abs(s.front - s.rear) > 1 && !across))
            ++outOfStep;
        if (i > 0 && s.front < seen[i - 1].front) {
            ++cutsSeen;
            QVERIFY2(seen[i - 1].front >= 140 && s.front <= 10,
                     qPrintable(QString("front went from picture %1 back to %2").arg(seen[i - 1].front).arg(s.front)));
        }
    }
    QVERIFY2(outOfStep == 0, qPrintable(QString("%1 of %2 looks out of step").arg(outOfStep).arg(seen.size())));
    QCOMPARE(cutsSeen, 1);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), list.at(3).url().fileName(), 5000);
    QCOMPARE(_window->mediaList().mediaList().at(_window->tripModel()->mediaIndex(selectedRow(*_window))).url(),
             list.at(3).url());

    // The last recording of the drive has no rear.
    QTRY_VERIFY_WITH_TIMEOUT(manager->getPosition() > 36.5, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(onscreen::whatIsShown(shownPicture(*_window->subVideoView())), onscreen::Shown::logo,
                              5000);
    QCOMPARE(onscreen::whatIsShown(shownPicture(*_window->mainVideoView())), onscreen::Shown::front);

    // Back over three cuts, into the second recording: 2 s into it.
    _window->playbackService().pause();
    QTRY_COMPARE(manager->playStatus(), 2);
    _window->playbackService().setPosition(22);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), list.at(1).url().fileName(), 10000);
    int front = -1, rear = -1;
    QTRY_VERIFY2_WITH_TIMEOUT(
        std::abs((front = frameStripNumber(shownPicture(*_window->mainVideoView()))) - 60) <= 1
            && std::abs((rear = frameStripNumber(shownPicture(*_window->subVideoView()))) - 60) <= 1,
        qPrintable(QString("picture 60 asked, front shows %1, rear %2").arg(front).arg(rear)), 10000);
}

// The window's main thread never works for more than a quarter of a second between two answers
// while a trip plays over a cut, snapshots are taken, and the window closes with the trip playing.
void TripTableTest::theWindowAnswersWhileATripPlaysSnapshotsAreTakenAndItCloses()
{
    PlaybackManager *manager = _window->playbackService().getplaybackManager();
    groupByTripAndWait();
    doubleClickRow(2);  // 09:05:50, 20 s into the trip; the next recording follows at 25 s
    QTRY_VERIFY_WITH_TIMEOUT(manager->getPosition() > 21, 15000);
    // Watched from the time the trip plays: opening sets up the views' drawing and the map,
    // which is not this test's concern.
    EventLoopProbe probe(nullptr, 10);
    probe.start();
    probe.doing(QStringLiteral("playing over a cut"));
    QTRY_VERIFY_WITH_TIMEOUT(manager->getPosition() > 26, 15000);
    probe.doing(QStringLiteral("taking snapshots"));
    QTemporaryDir shots;
    for (int i = 0; i < 3; ++i) {
        _window->playbackService().snapShotWithPath(QUrl::fromLocalFile(shots.filePath(QStringLiteral("shot%1.jpg").arg(i))));
        QTest::qWait(100);
    }
    QVERIFY(!QDir(shots.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty());
    probe.doing(QStringLiteral("playing on"));
    QTest::qWait(500);
    probe.doing(QStringLiteral("closing the window"));
    QElapsedTimer closing;
    closing.start();
    _window->close();
    QTest::qWait(50);
    delete _window;
    _window = nullptr;
    const qint64 closed = closing.elapsed();
    probe.stop();
    std::fprintf(stderr, "the event loop was away at most %s\n", qPrintable(probe.awayWhile()));
    // The main thread's own work between two answers: a busy machine stretches the wall-clock
    // gaps without the window doing more.
    QVERIFY2(probe.longest().longestCpuMs <= 250, qPrintable(probe.describe()));
    std::fprintf(stderr, "closing the window with a trip playing took %lld ms\n", static_cast<long long>(closed));
    // A close that waited on a stuck thread would take seconds; a busy machine adds some.
    QVERIFY2(closed <= 1000, qPrintable(QStringLiteral("closing took %1 ms").arg(closed)));
}

// The lengths are read off the window's thread: the window answers meanwhile, the recordings
// stand alone until they are in, and then the drive is grouped with the selection kept.
void TripTableTest::lengthsAreReadWithoutHoldingTheWindow()
{
    selectRow(*_window, 3);
    groupByTrip()->click();
    TripTableModel *trips = _window->tripModel();
    QVERIFY(trips->lengthsPending());
    QCOMPARE(trips->tripCount(), 0);
    QCOMPARE(trips->rowCount(), 9);
    QTRY_VERIFY_WITH_TIMEOUT(!trips->lengthsPending(), 10000);
    QCOMPARE(trips->tripCount(), 5);
    QCOMPARE(trips->trip(0).chain, (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(trips->mediaIndex(selectedRow(*_window)), 3);
}

// Marked on the drive's clock from 27 s (2 s into 09:05:55) to 32 s (2 s into the event), the span
// exports over the drive's recordings in play order: 5 s of both channels.
void TripTableTest::aSpanMarkedOverACutExportsBothRecordingsPieces()
{
    PlaybackManager *manager = _window->playbackService().getplaybackManager();
    groupByTripAndWait();
    doubleClickRow(3);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"),
                              _window->mediaList().mediaList().at(2).url().fileName(), 30000);
    _window->playbackService().pause();
    QTRY_COMPARE(manager->playStatus(), 2);
    for (const auto &[seconds, mark] : {std::pair{27.0, "markInButton"}, std::pair{32.0, "markOutButton"}}) {
        _window->playbackService().setPosition(seconds);
        _window->playbackService().waitUntilIdle();
        QTRY_VERIFY(std::abs(manager->getPosition() - seconds) < 0.05);
        outlet<QAbstractButton>(*_window, mark)->click();
    }
    QTemporaryDir destination;
    const QStringList written = exportIntoFolder(*_window, destination.path());
    QCOMPARE(written.size(), 2);
    for (const QString &name : written) {
        QVERIFY2(name.startsWith(QStringLiteral("2018-03-01-09h-05m-30s")) && name.endsWith(QStringLiteral("_27s-32s.mp4")),
                 qPrintable(name));
        // From the key frame at or before 27 s: at most a second more.
        const double seconds = recordingSeconds(QDir(destination.path()).filePath(name));
        QVERIFY2(seconds > 4.9 && seconds < 6.1, qPrintable(QString("%1 runs %2 s").arg(name).arg(seconds)));
    }
}

void TripTableTest::checksAreTheRecordingsWhetherGroupedOrNot()
{
    auto *save = outlet<QAbstractButton>(*_window, "saveButton");
    groupByTripAndWait();
    TripTableModel *trips = _window->tripModel();
    const int selection = int(RecordingsTableModel::Column::selection);
    QVERIFY(!(trips->flags(trips->index(0, selection)) & Qt::ItemIsUserCheckable));
    QVERIFY(!trips->setData(trips->index(0, selection), Qt::Checked, Qt::CheckStateRole));

    QVERIFY(trips->setData(trips->index(7, selection), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(_window->checkedRows(), QList<int>{5});
    QVERIFY(save->isEnabled());
    QCOMPARE(trips->data(trips->index(7, selection), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    groupByTrip()->click();
    QVERIFY(_window->tableModel()->isChecked(5));
    QCOMPARE(_window->checkedRows(), QList<int>{5});
}

void TripTableTest::modeButtonsRegroupWhatTheyShow()
{
    groupByTripAndWait();
    outlet<QAbstractButton>(*_window, "eventButton")->click();
    TripTableModel *trips = _window->tripModel();
    QCOMPARE(_window->mediaList().mediaList().size(), 1);
    QCOMPARE(trips->tripCount(), 1);
    QCOMPARE(trips->rowCount(), 2);
    QCOMPARE(cell(0, RecordingsTableModel::Column::time), QStringLiteral("09:06:00 – 09:06:06"));

    outlet<QAbstractButton>(*_window, "eventButton")->click();
    QCOMPARE(trips->rowCount(), 14);
}

void TripTableTest::aRecordingOfNoKnownLengthStandsAloneInTimeOrder()
{
    using Column = RecordingsTableModel::Column;
    MediaListService list;
    list.add(_card);
    RecordingsTableModel recordings(list);
    // 09:05:55 cannot tell its length: the drive ends before it, and the event and the recording
    // after it no longer follow on from anything.
    const QString unreadable = list.mediaList().at(2).url().toLocalFile();
    QStringList asked;
    TripTableModel trips(recordings, list, [&](const QString &path) {
        asked << path;
        return path == unreadable ? 0.0 : recordingSeconds(path);
    });
    QCOMPARE(asked.size(), 9);

    const struct {
        int media;
        int trip;
        QString time;
    } expected[] = {
        {-1, 0, "09:05:30 – 09:05:55"}, {0, 0, ""}, {1, 0, ""},
        {2, -1, "09:05:55"},
        {-1, 1, "09:06:00 – 09:06:06"}, {3, 1, ""},
        {-1, 2, "09:06:06 – 09:06:10"}, {4, 2, ""},
    };
    for (int row = 0; row < int(std::size(expected)); ++row) {
        QCOMPARE(trips.mediaIndex(row), expected[row].media);
        QCOMPARE(trips.tripOfRow(row), expected[row].trip);
        const QString time = trips.data(trips.index(row, int(Column::time))).toString();
        if (!expected[row].time.isEmpty())
            QCOMPARE(time, expected[row].time);
    }
    // Alone, it is not set in under a trip.
    QCOMPARE(trips.data(trips.index(3, int(Column::mode))).toString(),
             recordings.data(recordings.index(2, int(Column::mode))).toString());

    // A reload asks no file again.
    recordings.reload();
    QCOMPARE(asked.size(), 9);
    QCOMPARE(trips.mediaIndex(3), 2);
}

// A power loss cuts the drive's last recording off: it has no length, but it belongs under
// the trip's row, in its size and its end, and goes with the rest when the trip is closed.
void TripTableTest::aDamagedRecordingAtADrivesEndIsPartOfItsTrip()
{
    using Column = RecordingsTableModel::Column;
    QTemporaryDir folder;
    const QString name = QStringLiteral("2018-03-01-09h-05m-%1s_%2_normal.mp4");
    for (const char *second : {"50", "55"}) {
        for (const char *channel : {"F", "R"})
            QVERIFY(QFile::copy(_card + QLatin1Char('/') + name.arg(second, channel), folder.filePath(name.arg(second, channel))));
    }
    QFile whole(_card + QLatin1Char('/') + name.arg("55", "F"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QString cutPath = folder.filePath(QStringLiteral("2018-03-01-09h-06m-00s_F_normal.mp4"));
    QFile cut(cutPath);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
    cut.close();

    MediaListService list;
    list.add(folder.path());
    QCOMPARE(list.mediaList().size(), 3);
    QVERIFY(list.mediaList().at(2).isDamaged());
    RecordingsTableModel recordings(list);
    TripTableModel trips(recordings, list, [&](const QString &path) { return path == cutPath ? 0.0 : recordingSeconds(path); });

    QCOMPARE(trips.tripCount(), 1);
    QCOMPARE(trips.rowCount(), 4);
    for (int media = 0; media < 3; ++media)
        QCOMPARE(trips.tripOfRow(trips.rowOfMedia(media)), 0);
    qint64 bytes = 0;
    for (const Media &media : list.mediaList())
        bytes += QFileInfo(media.url().toLocalFile()).size();
    QCOMPARE(trips.data(trips.index(0, int(Column::size))).toString(), displaySize(bytes));
    // It ran past its start, for about as long as its bytes take.
    const QString span = trips.data(trips.index(0, int(Column::time))).toString();
    QVERIFY2(span.startsWith(QStringLiteral("09:05:50 – 09:06:0")) && span > QStringLiteral("09:05:50 – 09:06:00"),
             qPrintable(span));

    trips.setExpanded(0, false);
    QCOMPARE(trips.rowCount(), 1);
    QCOMPARE(trips.rowOfMedia(2), -1);
}

QTEST_MAIN(TripTableTest)
#include "trip_table_test.moc"
