// A recording cut off by a power loss in the window: its row is marked and says what is wrong,
// and playing it offers the repair, after which the repaired recording is listed and plays.

#include "MainWindowFixture.h"
#include "Mp4Fixtures.h"
#include "PlaybackManager.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>

using namespace mainwindow;

// Qt Test runs these slots in the order they are declared, and they share one card folder filled
// once in initTestCase(). The order matters: the marking test expects two rows and the declined
// test expects four files, so both have to run before the repair test adds its two repaired files
// to _card. The last two tests work in folders of their own, filled from _card, because one needs
// a different set of files and the other deletes a recording.
class RepairWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aDamagedRecordingIsMarked();
    void declinedRepairPlaysNothingAndWritesNothing();
    void playingADamagedRecordingOffersItsRepair();
    void aRepairThatCannotBeDoneSaysWhy();
    void aRecordingGoneBeforeItsRepairSaysSo();

private:
    // Handed to isolate() before the first window is built, and a member so that the folder lasts
    // as long as the tests do.
    QTemporaryDir _settings;
    // Holds the healthy and the damaged recording in two channels, four files to begin with.
    QTemporaryDir _card;
};

namespace {

// %1 takes the channel letter, F or R. The two recordings differ in their seconds, 30 and 50, and
// so are told apart by name.
const char kHealthy[] = "2018-03-01-09h-05m-30s_%1_normal.mp4";
const char kDamaged[] = "2018-03-01-09h-05m-50s_%1_normal.mp4";

// The index in the media list serves as the table row too. Returns -1 when no entry has that file
// name; a recording of two channels is looked up by its F file.
int rowOf(MainViewController &window, const QString &name)
{
    const QVector<Media> &list = window.mediaList().mediaList();
    for (int row = 0; row < list.size(); ++row) {
        if (list.at(row).url().fileName() == name)
            return row;
    }
    return -1;
}

}

void RepairWindowTest::initTestCase()
{
    isolate(_settings);
    const QString record = sampleRecordings();
    // A skip in initTestCase() skips the whole class, so the other tests may rely on _card being
    // filled.
    if (record.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
    for (const QString &channel : {QStringLiteral("F"), QStringLiteral("R")}) {
        QVERIFY(QFile::copy(record + QLatin1Char('/') + QString(kHealthy).arg(channel),
                            _card.filePath(QString(kHealthy).arg(channel))));
        // The sample is opened for reading and its cut copy goes to _card, so the sample card
        // stays as it was. Both files close at the end of the loop body, which flushes the damaged
        // one before a window reads it.
        QFile source(record + QLatin1Char('/') + QString(kDamaged).arg(channel));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile damaged(_card.filePath(QString(kDamaged).arg(channel)));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(mp4fixture::cutOffByPowerLoss(source.readAll()));
    }
}

void RepairWindowTest::cleanupTestCase()
{
    checkLeaksWhileTheGlDriverIsLoaded();
}

void RepairWindowTest::aDamagedRecordingIsMarked()
{
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(_card.path())});
    const RecordingsTableModel &model = *window.tableModel();
    // Four files make two rows, since the F and R files of one moment form one recording.
    QCOMPARE(model.rowCount(), 2);
    const int damaged = rowOf(window, QString(kDamaged).arg('F'));
    const int healthy = rowOf(window, QString(kHealthy).arg('F'));
    const auto mode = [&](int row, int role) {
        return model.index(row, int(RecordingsTableModel::Column::mode)).data(role);
    };
    // The files are inspected off the window's thread; the mark comes once that is done.
    QTRY_VERIFY_WITH_TIMEOUT(!model.factsPending(), 30000);
    QVERIFY(mode(damaged, RecordingsTableModel::DamagedRole).toBool());
    QVERIFY(!mode(damaged, Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(mode(damaged, Qt::ToolTipRole).toString().contains(QStringLiteral("cut off")));
    // The healthy row is checked against the same three roles: a model that marked every row would
    // pass the checks above. Its tooltip is the plain file name.
    QVERIFY(!mode(healthy, RecordingsTableModel::DamagedRole).toBool());
    QVERIFY(mode(healthy, Qt::DecorationRole).isNull());
    QCOMPARE(mode(healthy, Qt::ToolTipRole).toString(), QString(kHealthy).arg('F'));
}

void RepairWindowTest::declinedRepairPlaysNothingAndWritesNothing()
{
    MainViewController window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addLocations({QUrl::fromLocalFile(_card.path())});
    selectRow(window, rowOf(window, QString(kDamaged).arg('F')));
    auto *play = outlet<QAbstractButton>(window, "playButton");
    play->click();
    QMessageBox *question = nullptr;
    // The condition assigns as well as tests, and is tried again while events run. click() has to
    // return before the box is looked for, so the question must not block its caller.
    QTRY_VERIFY((question = window.findChild<QMessageBox *>(QStringLiteral("RepairQuestion"))));
    question->button(QMessageBox::Cancel)->click();

    // A hidden box would still be found as a child, so this waits until it has been destroyed or
    // detached, not just closed.
    QTRY_VERIFY(!window.findChild<QMessageBox *>(QStringLiteral("RepairQuestion")));
    QVERIFY(!play->isChecked());
    QCOMPARE(window.viewerStatus(), ViewerStatus::load);
    QCOMPARE(window.playbackService().getplaybackManager()->playStatus(), 0);
    // Still the four files from initTestCase(). Hidden files are counted so that a temporary one
    // left behind would show as a fifth.
    QCOMPARE(QDir(_card.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

void RepairWindowTest::playingADamagedRecordingOffersItsRepair()
{
    MainViewController window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addLocations({QUrl::fromLocalFile(_card.path())});
    QCOMPARE(window.viewerStatus(), ViewerStatus::load);

    // The result is checked before it is clicked, so a missing offer ends the test here.
    QAbstractButton *repair = repairOffered(window, rowOf(window, QString(kDamaged).arg('F')));
    QVERIFY(repair);
    repair->click();

    const QString repaired = QStringLiteral("2018-03-01-09h-05m-50s_F_normal_repaired.mp4");
    // The waits follow the order of events: the repaired name appears in the window, then playback
    // starts. The row is looked up after both, because the repaired recording is not in the list
    // before the repair.
    QTRY_COMPARE_WITH_TIMEOUT(text(window, "filenameTextField"), repaired, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window.playbackService().getplaybackManager()->playStatus(), 1, 30000);
    const int row = rowOf(window, repaired);
    // A row of -1 has to stop the test here, before it is used as an index into the media list.
    QVERIFY(row >= 0);
    QCOMPARE(selectedRow(window), row);
    // Both channels were repaired, so the repaired pair plays as one recording.
    QCOMPARE(window.mediaList().mediaList().at(row).channels(), 2);
    QVERIFY(!window.tableModel()->index(row, 0).data(RecordingsTableModel::DamagedRole).toBool());
    // The window names the F file, so the R file is looked for on disk.
    QVERIFY(QFile::exists(_card.filePath(QStringLiteral("2018-03-01-09h-05m-50s_R_normal_repaired.mp4"))));
    QCOMPARE(mainwindow::statusMessage(window), QStringLiteral("Repaired: ") + repaired);
}

void RepairWindowTest::aRepairThatCannotBeDoneSaysWhy()
{
    // The damaged pair alone: nothing healthy beside it to learn the camera's settings from.
    QTemporaryDir card;
    // The window is given the Record folder inside the card. The copies come from _card, which by
    // now holds repaired files too, so the damaged pair is picked by name; this relies on the
    // repair having left the damaged originals in place.
    QVERIFY(QDir(card.path()).mkpath(QStringLiteral("Record")));
    const QString record = card.filePath(QStringLiteral("Record"));
    for (const QChar channel : {QLatin1Char('F'), QLatin1Char('R')})
        QVERIFY(QFile::copy(_card.filePath(QString(kDamaged).arg(channel)), record + '/' + QString(kDamaged).arg(channel)));
    MainViewController window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addLocations({QUrl::fromLocalFile(record)});
    QAbstractButton *repair = repairOffered(window, rowOf(window, QString(kDamaged).arg('F')));
    QVERIFY(repair);
    repair->click();

    // The message is checked in three parts: the fixed start, the reason in the middle and the
    // name of the damaged F file at the end. Two files afterwards mean that the failed attempt
    // left no output behind.
    QTRY_VERIFY_WITH_TIMEOUT(mainwindow::statusMessage(window).startsWith(QStringLiteral("Cannot repair: ")), 60000);
    QVERIFY(mainwindow::statusMessage(window).contains(QStringLiteral("no healthy recording")));
    QVERIFY(mainwindow::statusMessage(window).endsWith(QString(kDamaged).arg('F')));
    QCOMPARE(QDir(record).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QCOMPARE(window.playbackService().getplaybackManager()->playStatus(), 0);
}

void RepairWindowTest::aRecordingGoneBeforeItsRepairSaysSo()
{
    QTemporaryDir card;
    // A healthy recording is copied as well, so the repair cannot fail for want of one and the
    // missing file is left as the reason.
    for (const QString &name : {QString(kHealthy).arg('F'), QString(kDamaged).arg('F')})
        QVERIFY(QFile::copy(_card.filePath(name), card.filePath(name)));
    MainViewController window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addLocations({QUrl::fromLocalFile(card.path())});
    QAbstractButton *repair = repairOffered(window, rowOf(window, QString(kDamaged).arg('F')));
    QVERIFY(repair);
    // Deleted, or its card taken out, while the question stood.
    QVERIFY(QFile::remove(card.filePath(QString(kDamaged).arg('F'))));
    repair->click();

    QTRY_VERIFY_WITH_TIMEOUT(mainwindow::statusMessage(window).startsWith(QStringLiteral("Cannot repair: ")), 60000);
    QVERIFY(mainwindow::statusMessage(window).contains(QStringLiteral("was the card removed?")));
    // Comparing the names, not a count, shows that the healthy file is what remains and that no
    // partial output took the place of the deleted one.
    QCOMPARE(QDir(card.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString(kHealthy).arg('F')});
}

// The class is declared in a .cpp file, so the moc output has to be included below it for its
// meta-object to be compiled.
QTEST_MAIN(RepairWindowTest)
#include "repair_window_test.moc"
