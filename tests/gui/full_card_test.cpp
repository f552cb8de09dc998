#include "EventLoopProbe.h"
#include "MainWindowFixture.h"
#include "TripTableModel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QProcess>
#include <QTableView>

using namespace mainwindow;

// The window on a full card (tools/make-full-card, hard links to the sample card's recordings):
// it starts, lists the card in batches, groups by trip and back and plays, and its event loop is
// never away long. The card has 2,000 files, not a real card's 8,000, so a sanitizer build runs
// it in CI time; bench/full_card.sh measures 8,000 in a release build.
//
// What is asserted is the main thread's own CPU time between two turns of its event loop (see
// EventLoopProbe): a busy machine that takes the processor away does not fail it, work done on
// the main thread does. 250 ms in a release build; a sanitizer build does the same work some ten
// times slower and gets 1.5 s.
class FullCardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theWindowAnswersThroughLoadGroupingAndPlay();
    void tableKeysMoveTheSelectionAndSortingReordersTheRows();

private:
    static constexpr int kFiles = 2000;
#if defined(__SANITIZE_ADDRESS__)
    static constexpr double kLongestMainThreadMs = 1500;
#else
    static constexpr double kLongestMainThreadMs = 250;
#endif
    void checkProbe(const EventLoopProbe &probe, const char *what)
    {
        qInfo("%s: %s", what, qPrintable(probe.describe()));
        QVERIFY2(probe.longest().longestCpuMs <= kLongestMainThreadMs,
                 qPrintable(QString("%1: %2").arg(what, probe.describe())));
    }

    QTemporaryDir _settings;
    QTemporaryDir _cardDir;
    QString _card;
};

void FullCardTest::initTestCase()
{
    isolate(_settings);
    // As the application has it: thousands of files would each write their catalogue lines.
    QLoggingCategory::setFilterRules(QStringLiteral("tandem.*=false"));
    if (sampleRecordings().isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
    QProcess make;
    make.start(qEnvironmentVariable("TANDEM_TOOLS") + QStringLiteral("/make-full-card"),
               {QStringLiteral("--files"), QString::number(kFiles), QStringLiteral("--source"),
                qEnvironmentVariable("TANDEM_SAMPLE_CARD"), _cardDir.filePath(QStringLiteral("card"))});
    QVERIFY(make.waitForFinished(120000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    _card = _cardDir.filePath(QStringLiteral("card/Record"));
    QCOMPARE(QDir(_card).entryList(QDir::Files).size(), kFiles);
}

void FullCardTest::cleanupTestCase()
{
    checkLeaksWhileTheGlDriverIsLoaded();
}

void FullCardTest::theWindowAnswersThroughLoadGroupingAndPlay()
{
    MainViewController window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    EventLoopProbe probe;
    probe.start();

    // Rows come in while the card is walked; the window answers meanwhile.
    QSignalSpy listed(&window, &MainViewController::listingFinished);
    window.scanLocations({QUrl::fromLocalFile(_card)});
    QVERIFY(window.isListing());
    QVERIFY(listed.wait(120000));
    const int recordings = window.mediaList().mediaList().size();
    QVERIFY2(recordings > kFiles / 2 && recordings < kFiles, qPrintable(QString::number(recordings)));
    QCOMPARE(window.tableModel()->rowCount(), recordings);
    QTRY_VERIFY_WITH_TIMEOUT(!window.tableModel()->factsPending(), 300000);
    checkProbe(probe, "loading");

    // Grouping on, off and on again: each time the rows are there at once.
    auto *group = outlet<QCheckBox>(window, "groupByTripCheckBox");
    for (const bool on : {true, false, true}) {
        probe.start();
        group->click();
        QCoreApplication::processEvents();
        QCOMPARE(window.tripModel() != nullptr, on);
        if (on) {
            QVERIFY(!window.tripModel()->lengthsPending());
            // Drives of many recordings, so far fewer rows than recordings once collapsed.
            QVERIFY(window.tripModel()->tripCount() > 10);
            QVERIFY(window.tripModel()->tripCount() < recordings / 2);
        }
        QTest::qWait(50);
        checkProbe(probe, on ? "grouping on" : "grouping off");
    }

    // A recording of a drive plays.
    probe.start();
    const int media = window.tripModel()->trip(1).chain.first();
    window.changeMedia(window.mediaList().mediaList().at(media));
    QTRY_COMPARE_WITH_TIMEOUT(window.playbackService().getplaybackManager()->playStatus(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(window.playbackService().getplaybackManager()->getPosition() > 1.0, 30000);
    checkProbe(probe, "playing");
    QVERIFY(probe.ticks() > 10);
    window.playbackService().stopWithIsForce(true);
}

void FullCardTest::tableKeysMoveTheSelectionAndSortingReordersTheRows()
{
    MainViewController window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.addLocations({QUrl::fromLocalFile(_card)});
    const int rows = window.tableModel()->rowCount();
    QVERIFY(rows > 100);
    QTableView *view = table(window);

    // A click gives the table the keys; End, Home and Page Down move the selection without
    // playing anything.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->model()->index(0, 1)).center());
    QVERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(selectedRow(window), rows - 1);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(selectedRow(window), 0);
    QTest::keyClick(view, Qt::Key_PageDown);
    QVERIFY(selectedRow(window) > 1);
    QCOMPARE(window.playbackService().getplaybackManager()->playStatus(), 0);

    // A click on the Size header sorts by size, a second click the other way; the selected
    // recording stays selected.
    const QString selected = fileNameOfRow(window, selectedRow(window));
    QHeaderView *header = view->horizontalHeader();
    const auto clickHeader = [&](RecordingsTableModel::Column column) {
        const int section = int(column);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
    };
    const auto sizes = [&] {
        QList<qint64> bytes;
        for (const Media &media : window.mediaList().mediaList())
            bytes.append(media.bytes());
        return bytes;
    };
    clickHeader(RecordingsTableModel::Column::size);
    QList<qint64> ascending = sizes();
    QVERIFY(std::is_sorted(ascending.begin(), ascending.end()));
    QVERIFY(ascending.first() < ascending.last());
    QCOMPARE(fileNameOfRow(window, selectedRow(window)), selected);
    clickHeader(RecordingsTableModel::Column::size);
    QList<qint64> descending = sizes();
    QVERIFY(std::is_sorted(descending.rbegin(), descending.rend()));
    QCOMPARE(fileNameOfRow(window, selectedRow(window)), selected);

    // Enter plays the selected row.
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(window, "filenameTextField"), selected, 30000);
    window.playbackService().stopWithIsForce(true);

    // Grouping puts the trips back in time order and offers no column order meanwhile.
    outlet<QCheckBox>(window, "groupByTripCheckBox")->click();
    QVERIFY(!header->isSortIndicatorShown());
    const QVector<Media> &list = window.mediaList().mediaList();
    for (int i = 1; i < list.size(); ++i)
        QVERIFY(list[i - 1].wallTime() <= list[i].wallTime());
}

QTEST_MAIN(FullCardTest)
#include "full_card_test.moc"
