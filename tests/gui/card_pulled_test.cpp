#include "DiskSelectionViewController.h"
#include "FakeMounts.h"
#include "GlDriver.h"
#include "FileOperationsController.h"
#include "MainWindowFixture.h"
#include "Mp4Fixtures.h"
#include "SettingService.h"
#include "SettingViewController.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <unistd.h>

// A camera card pulled out of the reader while the window works on it: while a recording plays,
// while recordings are copied off it, and while its settings are open. The card is a folder
// presented as a mounted removable volume by a faked mount table; pulling it removes it from
// the table and the folder from the disk.
namespace {

const QString kFront1 = "2018-03-01-09h-05m-30s_F_normal.mp4";
const QString kRear1 = "2018-03-01-09h-05m-30s_R_normal.mp4";
const QString kFront2 = "2018-03-01-09h-05m-50s_F_normal.mp4";
const QString kRear2 = "2018-03-01-09h-05m-50s_R_normal.mp4";

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A card's folder: a settings file and a Record folder.
QString makeCard(const QString &name)
{
    const QString card = programMounts().makeVolume(name, "LANGUAGE=1\nGPS Speed Display=1\n");
    QDir().mkpath(card + "/Record");
    return card;
}

// What a reader sees of a pulled card: at once no folder to open anything in, and files already
// open that give no more bytes. The folder moves aside in one step first, so that nothing can be
// opened while its files are being emptied one by one.
// Gives whether the card was there to pull.
bool pullCard(const QString &card)
{
    const QString pulled = card + ".pulled";
    if (!QDir().rename(card, pulled))
        return false;
    QDirIterator files(pulled, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        ::truncate(QFile::encodeName(files.next()).constData(), 0);
    QDir(pulled).removeRecursively();
    programMounts().unmount(card);
    return true;
}

// Whether this program has a file below folder open.
bool isReading(const QString &folder)
{
    const QString prefix = folder + "/";
    for (const QFileInfo &descriptor : QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (descriptor.symLinkTarget().startsWith(prefix))
            return true;
    }
    return false;
}

// The sheet offering a newly found card is not what these tests are about.
void dismissDiskSheets(const QWidget &window)
{
    for (DiskSelectionViewController *sheet : window.findChildren<DiskSelectionViewController *>())
        sheet->reject();
}

// Puts the card in the reader, shows the window and waits until it has found the card; gives the
// settings button, which the card enables, or none when the card was not found.
QPushButton *insertAndShow(const QString &card, MainViewController &window)
{
    programMounts().mount(card, "/dev/sdb");
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    auto *settings = mainwindow::outlet<QPushButton>(window, "settingButton");
    if (!processEventsUntil([&] { return settings->isEnabled(); }))
        return nullptr;
    dismissDiskSheets(window);
    return settings;
}

// Pulls the card from another thread the moment this program opens a file on it, as a hand
// would while the window reads; stops looking when it goes.
class PullWhenRead
{
public:
    explicit PullWhenRead(const QString &card)
        : _thread([this, card] {
            while (!_stop) {
                if (isReading(card)) {
                    _pulled = pullCard(card);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        })
    {
    }
    ~PullWhenRead() { finish(); }

    // Whether the card was pulled; stops looking.
    bool pulled()
    {
        finish();
        return _pulled;
    }

private:
    void finish()
    {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
    }

    std::atomic<bool> _stop{false};
    std::atomic<bool> _pulled{false};
    std::thread _thread;
};

int playStatus(MainViewController &window)
{
    return window.playbackService().getplaybackManager()->playStatus();
}

}  // namespace

class CardPulledTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(_settings.isValid());
        mainwindow::isolate(_settings);
    }

    void cleanupTestCase()
    {
        mainwindow::checkLeaksWhileTheGlDriverIsLoaded();
    }

    void pulledWhilePlayingEndsThePlaybackAndTheWindowPlaysOn()
    {
        const QString sample = mainwindow::sampleRecordings();
        if (sample.isEmpty())
            QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
        const QString card = makeCard("PLAYING");
        for (const QString &name : {kFront1, kRear1, kFront2, kRear2})
            QVERIFY(QFile::copy(sample + "/" + name, card + "/Record/" + name));

        MainViewController window;
        QPushButton *settings = insertAndShow(card, window);
        QVERIFY(settings);
        window.addLocations({QUrl::fromLocalFile(card + "/Record")});
        QCOMPARE(window.tableModel()->rowCount(), 2);

        // The 20 s recording, pulled a second in.
        mainwindow::selectRow(window, 0);
        window.changeAndPlayWithSender(mainwindow::table(window));
        QTRY_COMPARE_WITH_TIMEOUT(playStatus(window), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(mainwindow::text(window, "timeTextField") >= QStringLiteral("00:01"), 30000);
        QVERIFY(pullCard(card));

        // Both recordings are gone: the one playing ends, the next cannot be opened, and the
        // window stops at the last row as after any last recording.
        QVERIFY(processEventsUntil([&] { return !settings->isEnabled(); }));
        QTRY_VERIFY_WITH_TIMEOUT(mainwindow::text(window, "filenameTextField").isEmpty(), 40000);
        QCOMPARE(playStatus(window), 0);
        QCOMPARE(window.viewerStatus(), ViewerStatus::load);

        // The window goes on with recordings that are still there.
        window.addLocations({QUrl::fromLocalFile(sample)});
        QVERIFY(window.tableModel()->rowCount() > 2);
        mainwindow::selectRow(window, 1);
        window.changeAndPlayWithSender(mainwindow::table(window));
        QTRY_COMPARE_WITH_TIMEOUT(mainwindow::text(window, "filenameTextField"), mainwindow::fileNameOfRow(window, 1), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(playStatus(window), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(mainwindow::text(window, "timeTextField"), QStringLiteral("00:01"), 30000);
        mainwindow::outlet<QPushButton>(window, "stopButton")->click();
        QTRY_COMPARE(playStatus(window), 0);
    }

    void pulledDuringACopyLeavesNoPartialFile()
    {
        const QString card = makeCard("COPYING");
        // Large enough that a copy is still running when the card goes; sparse, so that they
        // cost no disk.
        for (const QString &name : {kFront1, kRear1, kFront2, kRear2}) {
            QFile file(card + "/Record/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
            QVERIFY(file.resize(qint64(512) << 20));
        }

        MainViewController window;
        QPushButton *settings = insertAndShow(card, window);
        QVERIFY(settings);
        window.addLocations({QUrl::fromLocalFile(card + "/Record")});
        QCOMPARE(window.tableModel()->rowCount(), 2);
        window.tableModel()->setChecked(0, true);
        window.tableModel()->setChecked(1, true);

        QTemporaryDir destination;
        window.fileOperations()->setCopyPanel([&](QWidget *) { return destination.path(); });
        std::optional<CopyResult> result;
        connect(window.fileOperations(), &FileOperationsController::copyFinished, this,
                [&](const CopyResult &finished) { result = finished; });

        // The card is pulled the moment a copy has begun to read it.
        PullWhenRead puller(card);
        mainwindow::outlet<QPushButton>(window, "saveButton")->click();
        const bool finished = processEventsUntil([&] { return result.has_value(); }, 60000);
        QVERIFY(finished);
        QVERIFY(puller.pulled());

        // Nothing was copied: the file being read stopped short, the others were gone.
        QCOMPARE(*result, (CopyResult{0, 0, 4}));
        QCOMPARE(entries(destination.path()), QStringList());
        QCOMPARE(mainwindow::outlet<QLabel>(window, "statusLabel")->toolTip(), QStringLiteral("0 files copied, 4 skipped or failed"));
        QVERIFY(!mainwindow::outlet(window, "activityIndicator")->isVisible());
        QVERIFY(processEventsUntil([&] { return !settings->isEnabled(); }));
    }

    void pulledDuringARepairSaysSoAndLeavesNothing()
    {
        const QString sample = mainwindow::sampleRecordings();
        if (sample.isEmpty())
            QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
        const QString card = makeCard("REPAIRING");
        // A healthy recording to learn from, and the next one cut off by a power loss: no index,
        // and its media data short.
        QVERIFY(QFile::copy(sample + "/" + kFront1, card + "/Record/" + kFront1));
        QFile source(sample + "/" + kFront2);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray cut = mp4fixture::cutOffByPowerLoss(source.readAll());
        QVERIFY(!cut.isEmpty());
        QFile damaged(card + "/Record/" + kFront2);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QCOMPARE(damaged.write(cut), qint64(cut.size()));
        damaged.close();

        MainViewController window;
        QVERIFY(insertAndShow(card, window));
        window.addLocations({QUrl::fromLocalFile(card + "/Record")});
        QTRY_VERIFY_WITH_TIMEOUT(!window.tableModel()->factsPending(), 30000);
        int row = -1;
        for (int i = 0; i < window.tableModel()->rowCount(); ++i) {
            if (mainwindow::fileNameOfRow(window, i) == kFront2)
                row = i;
        }
        QVERIFY(row >= 0);
        QAbstractButton *repair = mainwindow::repairOffered(window, row);
        QVERIFY(repair);

        // The card is pulled the moment the repair begins to read it.
        PullWhenRead puller(card);
        repair->click();
        const bool said = processEventsUntil(
            [&] { return mainwindow::statusMessage(window).startsWith(QStringLiteral("Cannot repair: ")); }, 60000);
        QVERIFY(puller.pulled());
        QVERIFY2(said, qPrintable(mainwindow::statusMessage(window)));
        // Whatever the repair was reading when the card went, it says the card may be out.
        QVERIFY2(mainwindow::statusMessage(window).contains(QStringLiteral("was the card removed?")),
                 qPrintable(mainwindow::statusMessage(window)));
        QVERIFY(mainwindow::statusMessage(window).endsWith(kFront2));
        QVERIFY(!mainwindow::outlet(window, "activityIndicator")->isVisible());
        // Nothing written anywhere: not beside the card, and not under its name in another place.
        QVERIFY(!QFileInfo::exists(card));
        QCOMPARE(QDir(QFileInfo(card).path()).entryList({QStringLiteral("*repaired*"), QStringLiteral("*.part")},
                                                         QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(window.playbackService().getplaybackManager()->playStatus(), 0);
    }

    void pulledWhileTheSettingsAreOpenApplyWritesNothing()
    {
        const QString card = makeCard("SETTINGS");
        const QByteArray original = FakeMounts::readFile(card + SettingService::kSettingsFile);

        MainViewController window;
        QPushButton *settings = insertAndShow(card, window);
        QVERIFY(settings);
        settings->click();
        QPointer<SettingViewController> sheet = window.findChild<SettingViewController *>();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(FakeMounts::readFile(card + SettingService::kSettingsFile), original);

        QVERIFY(pullCard(card));
        QVERIFY(processEventsUntil([&] { return !settings->isEnabled(); }));
        sheet->findChild<QAbstractButton *>("language2")->click();
        sheet->findChild<QAbstractButton *>("applyButton")->click();
        QVERIFY(processEventsUntil([&] { return !sheet || !sheet->isVisible(); }));

        // Neither the card's folder nor its settings file come back.
        QVERIFY(!QFileInfo::exists(card));

        // Put back, the card still holds what it held; its settings open again and apply.
        QDir().mkpath(card + "/Parameter");
        FakeMounts::writeFile(card + SettingService::kSettingsFile, original);
        programMounts().mount(card, "/dev/sdb");
        QVERIFY(processEventsUntil([&] { return settings->isEnabled(); }));
        dismissDiskSheets(window);
        settings->click();
        QPointer<SettingViewController> again;
        QVERIFY(processEventsUntil([&] {
            for (SettingViewController *open : window.findChildren<SettingViewController *>()) {
                if (open->isVisible())
                    again = open;
            }
            return !again.isNull();
        }));
        again->findChild<QAbstractButton *>("language2")->click();
        again->findChild<QAbstractButton *>("applyButton")->click();
        QVERIFY(FakeMounts::readFile(card + SettingService::kSettingsFile).contains("LANGUAGE=2\n"));
        programMounts().unmount(card);
    }

private:
    QTemporaryDir _settings;
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Before the settings service first looks at the volumes.
    programMounts();
    CardPulledTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "card_pulled_test.moc"
