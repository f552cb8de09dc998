/*
 * Calls the handlers of FileOperationsController and checks what it asks of its window, what lands
 * on disk and what the controls show. The Window fixture hands it callbacks that log to one events
 * list and return prepared answers, so a single comparison covers both the calls and their order.
 * Cards are faked: a mount or unmount is followed by a rescan of the volume monitor, and the
 * settings button and the sheet offering the card follow from that. The static panel functions are
 * run with real file dialogs, answered from a timer because they block their caller. Answers,
 * files and preferences therefore have to be in place before a handler or panel is called.
 */
#include "DiskSelectionViewController.h"
#include "FakeMounts.h"
#include "FileOperationsController.h"
#include "InfoViewController.h"
#include "SettingService.h"
#include "SettingViewController.h"
#include "SiteAddress.h"
#include "VolumeMonitor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Both files of a pair differ only in the channel letter. The four constants are in name order, so
// they can be compared directly with a sorted folder listing.
const QString kFront1 = "2018-03-01-09h-05m-30s_F_normal.mp4";
const QString kRear1 = "2018-03-01-09h-05m-30s_R_normal.mp4";
const QString kFront2 = "2018-03-01-09h-06m-30s_F_event.mp4";
const QString kRear2 = "2018-03-01-09h-06m-30s_R_event.mp4";

// A main window stand-in with the controls the controller drives, on faked mounts, and a record
// of what the controller asked of the window.
class Window
{
public:
    // Wires the callbacks but does not create the controller. The lambdas read the fields when
    // they are called, so a test can change playing or checked between two operations on the same
    // controller.
    Window()
    {
        // The flag decides whether a volume on the disk counts as a card: one mounted from sdd is
        // not offered, even with a settings file like the others.
        mounts.addDisk("sdb", true);
        mounts.addDisk("sdc", true);
        mounts.addDisk("sdd", false);
        // Adding the widgets to this layout makes them children of window, which then deletes
        // them.
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(settingButton);
        layout->addWidget(siteButton);
        layout->addWidget(statusLabel);
        window.resize(800, 600);

        parts.window = &window;
        // Set before the controller exists, because it is the text expected back on the button
        // whenever a card is in.
        settingButton->setToolTip(QStringLiteral("Camera settings"));
        parts.settingButton = settingButton;
        parts.siteButton = siteButton;
        parts.statusLabel = statusLabel;
        parts.checkedRecordings = [this] { return checked; };
        // The answer decides the end of an operation: after true the controller must call resume,
        // after false it must leave playback paused.
        parts.pauseIfPlaying = [this] {
            events << "pause";
            return playing;
        };
        parts.resume = [this] { events << "resume"; };
        parts.activateIndicator = [this](bool on) { events << (on ? "indicator on" : "indicator off"); };
        parts.proposedSnapshotName = [] { return QStringLiteral("snapshot_20180301090542345.jpg"); };
        parts.currentChannelCount = [this] { return channels; };
        // Logs the request and returns the names of the files, without creating any. Cutting four
        // characters removes ".jpg": trip.jpg becomes trip.front.jpg and, with more than one
        // channel, trip.rear.jpg. An empty list stands for a snapshot that could not be written.
        parts.snapShotWithPath = [this](const QUrl &url) {
            events << "snapshot " + url.toLocalFile();
            QStringList written;
            const QString stem = url.toLocalFile().chopped(4);
            if (snapshotsWork) {
                written << stem + ".front.jpg";
                if (channels > 1)
                    written << stem + ".rear.jpg";
            }
            return written;
        };
        parts.sideBySideSnapshotWithPath = [this](const QUrl &url) {
            events << "side by side " + url.toLocalFile();
            return url.toLocalFile();
        };
        // An empty panelAnswer, the default, plays the part of a cancelled panel, here and for the
        // snapshot panel below.
        parts.copyPanel = [this](QWidget *) {
            events << "copy panel";
            return panelAnswer;
        };
        parts.snapshotPanel = [this](QWidget *, const QString &proposed) {
            events << "snapshot panel " + proposed;
            return panelAnswer;
        };
        // Only bare file names are logged, so the expected text does not depend on the temporary
        // folder.
        parts.confirmReplace = [this](QWidget *, const QStringList &existing) {
            QStringList names;
            for (const QString &file : existing)
                names << QFileInfo(file).fileName();
            events << "replace? " + names.join(' ');
            return replaceAnswer;
        };
    }

    // The controller is made on first use, so a test can mount a card or store a preference
    // beforehand and see how a new controller takes it up.
    FileOperationsController &controller()
    {
        if (!_controller)
            _controller = std::make_unique<FileOperationsController>(parts, nullptr, service);
        return *_controller;
    }

    void show()
    {
        // A failed QVERIFY returns from this helper only; the calling test carries on, though it
        // is marked as failed.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Mounts a volume holding the given settings text. The mount has to be entered before the
    // rescan, since that is when the monitor learns of it. A second card needs another device than
    // the default.
    QString mountCard(const QString &name, const QByteArray &settings, const QString &device = "/dev/sdb")
    {
        const QString card = mounts.makeVolume(name, settings);
        mounts.mount(card, device);
        volumes.rescan();
        return card;
    }

    void unmount(const QString &path)
    {
        mounts.unmount(path);
        volumes.rescan();
    }

    // A dismissed sheet may remain a child of the window for a while, so only visible ones count
    // as open.
    QList<DiskSelectionViewController *> openSheets() const
    {
        QList<DiskSelectionViewController *> open;
        for (DiskSelectionViewController *sheet : window.findChildren<DiskSelectionViewController *>()) {
            if (sheet->isVisible())
                open << sheet;
        }
        return open;
    }

    // Declaration order matters from here on: the monitor is built from the paths of mounts and
    // the service from the monitor, so each must follow what it uses.
    FakeMounts mounts;
    VolumeMonitor volumes{mounts.mountInfoPath(), mounts.sysfsRoot()};
    SettingService service{&volumes};
    QWidget window;
    // Created without a parent; the layout in the constructor passes them to window.
    QPushButton *settingButton = new QPushButton("Settings");
    QPushButton *siteButton = new QPushButton("Site");
    QLabel *statusLabel = new QLabel;
    FileOperationsController::Window parts;

    QList<QUrl> checked;
    bool playing = false;
    // Two channels are the default; with one, no rear file and no side-by-side picture are
    // expected.
    int channels = 2;
    QString panelAnswer;
    bool replaceAnswer = false;
    // Whether the snapshot files get written.
    bool snapshotsWork = true;
    // Shared by the callbacks in call order. A test that runs a second operation clears it in
    // between.
    QStringList events;

private:
    // Declared last and so destroyed first, while the window, the service and the callbacks it
    // works with still exist.
    std::unique_ptr<FileOperationsController> _controller;
};

// Two two-channel recordings in a folder standing for the card.
QList<QUrl> makeRecordings(const QTemporaryDir &card)
{
    // Four files are written, but only the two front ones are returned. A copy that ends with four
    // files thus proves that the controller found the rear files itself.
    for (const QString &name : {kFront1, kRear1, kFront2, kRear2})
        FakeMounts::writeFile(card.filePath(name), name.toUtf8());
    return {QUrl::fromLocalFile(card.filePath(kFront1)), QUrl::fromLocalFile(card.filePath(kFront2))};
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Answers the next modal dialog of type T with answer, once it is up.
template <typename T>
void whenModal(std::function<void(T *)> answer)
{
    // Has to be called before the dialog opens, because running the dialog blocks the caller; the
    // timer fires inside the dialog's own event loop. Modal widgets of another type are left
    // alone, and polling goes on until one of type T is active.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // The timer is deleted later because its own signal is still being handled, and
            // stopped before the answer so that an event loop run by the answer cannot trigger it
            // again.
            poll->deleteLater();
            poll->stop();
            answer(dialog);
        }
    });
    poll->start(20);
}

}  // namespace

class FileOperationsTest : public QObject
{
    Q_OBJECT

public slots:
    // Called by name through the meta-object system, so it has to stay a slot taking a QUrl. It
    // records the address where a browser would otherwise open.
    void openUrl(const QUrl &url) { _opened << url; }

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        // The panels start in the home folder; the user's real one and their preferences stay untouched.
        qputenv("HOME", _home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        // Points the user's native settings into the temporary home, so clearing them in init()
        // cannot touch real preferences.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _home.path());
        QDesktopServices::setUrlHandler("http", this, "openUrl");
        QDesktopServices::setUrlHandler("https", this, "openUrl");
    }

    void init()
    {
        // Preferences and the sheet's static list of volumes outlive a Window, so both are emptied
        // to keep one test from feeding the next.
        QSettings("Tandem", "Tandem").clear();
        DiskSelectionViewController::setUrls({});
        _opened.clear();
    }

    void cardMountedWhileOpenIsOfferedAndRemovalDisablesSettings()
    {
        Window w;
        w.show();
        // The first appearance finds no card, so the button has to become disabled and no sheet
        // may open.
        w.controller().viewDidAppear();
        QVERIFY(!w.settingButton->isEnabled());
        // Disabled, the button says why.
        const QString waiting = QStringLiteral("Camera settings: insert the camera's memory card to change them");
        QCOMPARE(w.settingButton->toolTip(), waiting);
        QVERIFY(w.openSheets().isEmpty());

        QSignalSpy selected(&w.controller(), &FileOperationsController::volumeSelected);
        const QString card = w.mountCard("CARD", "LANGUAGE=2\n");
        // The sheet comes up through the event loop and not within mountCard(), hence the wait.
        QVERIFY(processEventsUntil([&] { return w.openSheets().size() == 1; }));
        QVERIFY(w.settingButton->isEnabled());
        QCOMPARE(w.settingButton->toolTip(), QStringLiteral("Camera settings"));
        // The file's one line, LANGUAGE=2, becomes one entry with that key and value, so the card
        // has been read before anything was selected.
        QCOMPARE(w.service.propeties, (QList<SettingEntry>{{"LANGUAGE", "2"}}));
        DiskSelectionViewController *sheet = w.openSheets().first();
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(DiskSelectionViewController::urls(), QList<QUrl>{QUrl::fromLocalFile(card)});

        QTest::mouseClick(sheet->findChild<QPushButton *>("selectButton"), Qt::LeftButton);
        QCOMPARE(selected.count(), 1);
        // The signal carries the address as a string, so it is turned back into a local path for
        // the comparison.
        QCOMPARE(QUrl(selected.first().first().toString()).toLocalFile(), card);

        // No events are processed before the checks: removing the card must disable the button and
        // close the sheet during the rescan itself.
        w.unmount(card);
        QVERIFY(!w.settingButton->isEnabled());
        QCOMPARE(w.settingButton->toolTip(), waiting);
        QVERIFY(w.openSheets().isEmpty());
    }

    void cardPresentAtFirstAppearanceIsOfferedOnce()
    {
        Window w;
        // The card is mounted before any controller exists, so no mount can be reported to it and
        // viewDidAppear() must find the card by itself.
        const QString card = w.mountCard("CARD", "LANGUAGE=1\n");
        w.show();
        w.controller().viewDidAppear();
        QVERIFY(w.settingButton->isEnabled());
        QCOMPARE(w.openSheets().size(), 1);
        w.openSheets().first()->reject();
        QVERIFY(w.openSheets().isEmpty());

        // A second appearance with the same card in must not bring the dismissed sheet back.
        w.controller().viewDidAppear();
        QVERIFY(w.openSheets().isEmpty());
    }

    // Any mount while a card is in offers the card again, in one sheet, not one per mount.
    void otherMountsOfferTheLastCardInOneSheet()
    {
        Window w;
        w.show();
        w.controller().viewDidAppear();
        // FIRST and SECOND are on disks that count as cards, the third volume is not. Its mount
        // must leave SECOND on offer and its LANGUAGE=3 unread.
        const QString first = w.mountCard("FIRST", "LANGUAGE=1\n", "/dev/sdb");
        const QString second = w.mountCard("SECOND", "LANGUAGE=2\n", "/dev/sdc");
        w.mountCard("FIXED DISK", "LANGUAGE=3\n", "/dev/sdd");
        QVERIFY(processEventsUntil([&] { return w.openSheets().size() == 1; }));
        // The condition above holds as soon as one sheet is open; the extra 50 ms give a surplus
        // one time to appear.
        QTest::qWait(50);
        QCOMPARE(w.openSheets().size(), 1);
        QCOMPARE(DiskSelectionViewController::urls(), QList<QUrl>{QUrl::fromLocalFile(second)});
        QCOMPARE(w.service.propeties, (QList<SettingEntry>{{"LANGUAGE", "2"}}));

        // The first card's removal leaves the second card, and its sheet, in place.
        w.unmount(first);
        QVERIFY(w.settingButton->isEnabled());
        QCOMPARE(w.openSheets().size(), 1);
        // With the last card gone, the button and the sheet must follow at once.
        w.unmount(second);
        QVERIFY(!w.settingButton->isEnabled());
        QVERIFY(w.openSheets().isEmpty());
    }

    void copyPausesCopiesBothChannelsAndReports()
    {
        QTemporaryDir card, destination;
        Window w;
        w.checked = makeRecordings(card);
        w.playing = true;
        w.panelAnswer = destination.path();
        QSignalSpy finished(&w.controller(), &FileOperationsController::copyFinished);

        w.controller().onSave();
        // The handler returns with the copy still running: playback has resumed already, and
        // "indicator off" is logged only once the copy has finished.
        QCOMPARE(w.events, (QStringList{"pause", "copy panel", "indicator on", "resume"}));
        QVERIFY(finished.wait());
        QCOMPARE(w.events.last(), QStringLiteral("indicator off"));
        QCOMPARE(entries(destination.path()), (QStringList{kFront1, kRear1, kFront2, kRear2}));
        QCOMPARE(w.statusLabel->text(), QStringLiteral("4 files copied, 0 skipped or failed"));

        // The same copy again, now while paused: "resume" must be absent. All four files are there
        // already, so the count turns from 4 copied and 0 skipped to 0 copied and 4 skipped.
        w.playing = false;
        w.events.clear();
        w.controller().onSave();
        QVERIFY(finished.wait());
        QCOMPARE(w.events, (QStringList{"pause", "copy panel", "indicator on", "indicator off"}));
        QCOMPARE(w.statusLabel->text(), QStringLiteral("0 files copied, 4 skipped or failed"));
        QCOMPARE(entries(destination.path()), (QStringList{kFront1, kRear1, kFront2, kRear2}));
    }

    void cancelledCopyPanelCopiesNothingAndResumes()
    {
        QTemporaryDir card;
        Window w;
        w.checked = makeRecordings(card);
        w.playing = true;
        // The panel's answer was left empty, so the run ends as cancelled. Playback was paused
        // before the panel opened and must still be resumed.
        w.controller().onSave();
        QCOMPARE(w.events, (QStringList{"pause", "copy panel", "resume"}));
        QCOMPARE(w.controller().runningCopies(), 0);
        QVERIFY(w.statusLabel->text().isEmpty());
    }

    void snapshotUsesTheChosenNameWithoutItsExtension_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("expected");
        // The window proposes snapshot_20180301090542345.jpg, and the panel must receive it
        // without the extension.
        const QString panel = "snapshot panel snapshot_20180301090542345";
        // %1 stands for the temporary folder, which does not exist yet when the rows are made; the
        // test fills it in.
        QTest::newRow("new name") << QStringList{} << false
                                  << QStringList{"pause", panel, "snapshot %1/trip.jpg", "resume"};
        QTest::newRow("files exist, keep them")
            << QStringList{"trip.front.jpg"} << false << QStringList{"pause", panel, "replace? trip.front.jpg", "resume"};
        QTest::newRow("files exist, replace them")
            << QStringList{"trip.front.jpg", "trip.rear.jpg"} << true
            << QStringList{"pause", panel, "replace? trip.front.jpg trip.rear.jpg", "snapshot %1/trip.jpg", "resume"};
    }

    void snapshotUsesTheChosenNameWithoutItsExtension()
    {
        QFETCH(QStringList, existing);
        QFETCH(bool, replace);
        QFETCH(QStringList, expected);
        QTemporaryDir folder;
        for (const QString &name : existing)
            FakeMounts::writeFile(folder.filePath(name), "earlier snapshot");
        Window w;
        // Playing in each row, so "resume" must come last even when replacing is refused and no
        // snapshot is taken.
        w.playing = true;
        w.replaceAnswer = replace;
        // A foreign extension is chosen on purpose: trip.png must reach the window as trip.jpg,
        // and the question about replacing must name trip.front.jpg and trip.rear.jpg.
        w.panelAnswer = folder.filePath("trip.png");
        w.controller().onSnapShot();
        for (QString &event : expected)
            event.replace("%1", folder.path());
        QCOMPARE(w.events, expected);
    }

    void sideBySideSnapshotFollowsThePanelsOption_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("expected");
        const QString panel = "snapshot panel snapshot_20180301090542345";
        // The extra picture needs both the option and a second channel; each of the other rows
        // takes one of them away.
        QTest::newRow("on, two channels")
            << true << 2 << QStringList{panel, "snapshot %1/trip.jpg", "side by side %1/trip.jpg"};
        QTest::newRow("on, one channel") << true << 1 << QStringList{panel, "snapshot %1/trip.jpg"};
        QTest::newRow("off") << false << 2 << QStringList{panel, "snapshot %1/trip.jpg"};
    }

    void sideBySideSnapshotFollowsThePanelsOption()
    {
        QFETCH(bool, option);
        QFETCH(int, channels);
        QFETCH(QStringList, expected);
        QTemporaryDir folder;
        // The side-by-side file takes a free name of its own: one already there asks nothing.
        FakeMounts::writeFile(folder.filePath("trip.both.jpg"), "earlier snapshot");
        FileOperationsController::setSideBySideSnapshots(option);
        Window w;
        w.channels = channels;
        w.panelAnswer = folder.filePath("trip.jpg");
        w.controller().onSnapShot();
        // Switched off again before the comparison, because a failing one returns at once and
        // would leave the option on.
        FileOperationsController::setSideBySideSnapshots(false);
        for (QString &event : expected)
            event.replace("%1", folder.path());
        // The pause is logged in each row and playback was not running, so it is dropped to keep
        // the rows to what differs.
        w.events.removeAll("pause");
        QCOMPARE(w.events, expected);
    }

    void snapshotPanelKeepsItsSideBySideOptionWhenSaving()
    {
        QWidget window;
        window.show();
        FileOperationsController::setSideBySideSnapshots(false);
        // Prepares the answer for the next panel: tick says whether the box is clicked, save
        // whether the panel is accepted or cancelled.
        const auto answer = [](bool tick, bool save) {
            whenModal<QFileDialog>([tick, save](QFileDialog *panel) {
                auto *option = panel->findChild<QCheckBox *>(QStringLiteral("sideBySideCheckBox"));
                QVERIFY(option && option->isVisible());
                if (tick)
                    option->click();
                // QFileDialog declares accept() protected, so it is called through QDialog, where
                // it is public; being virtual, it still runs the file dialog's version.
                save ? static_cast<QDialog *>(panel)->accept() : panel->reject();
            });
        };
        // Ticked and then cancelled: the choice must not be stored.
        answer(true, false);
        QCOMPARE(FileOperationsController::runSnapshotPanel(&window, "snapshot_1"), QString());
        QVERIFY(!FileOperationsController::sideBySideSnapshots());

        // The box starts unticked again, so one click turns it on, and saving stores that.
        answer(true, true);
        QVERIFY(!FileOperationsController::runSnapshotPanel(&window, "snapshot_1").isEmpty());
        QVERIFY(FileOperationsController::sideBySideSnapshots());

        // Shown ticked the next time, and unticked it stays off.
        whenModal<QFileDialog>([](QFileDialog *panel) {
            auto *option = panel->findChild<QCheckBox *>(QStringLiteral("sideBySideCheckBox"));
            QVERIFY(option && option->isChecked());
            option->click();
            static_cast<QDialog *>(panel)->accept();
        });
        FileOperationsController::runSnapshotPanel(&window, "snapshot_1");
        QVERIFY(!FileOperationsController::sideBySideSnapshots());
    }

    void snapshotSaysWhatItWrote_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("works");
        QTest::addColumn<QString>("message");
        QTest::newRow("two channels") << 2 << true << "Snapshot saved: trip.front.jpg, trip.rear.jpg";
        QTest::newRow("one channel") << 1 << true << "Snapshot saved: trip.front.jpg";
        // %1 is the chosen folder: when nothing is written the message names the folder, while the
        // other rows name the files.
        QTest::newRow("nothing written") << 2 << false << "No snapshot saved: %1 cannot be written";
    }

    void snapshotSaysWhatItWrote()
    {
        QFETCH(int, channels);
        QFETCH(bool, works);
        QFETCH(QString, message);
        QTemporaryDir folder;
        Window w;
        w.channels = channels;
        w.snapshotsWork = works;
        w.panelAnswer = folder.filePath("trip.jpg");
        w.controller().onSnapShot();
        // The full message is looked for in the tool tip. In the rows without %1, arg() leaves the
        // text as it is.
        QCOMPARE(w.statusLabel->toolTip(), message.arg(QDir::toNativeSeparators(folder.path())));
    }

    void snapshotWhilePausedLeavesPlaybackPaused()
    {
        Window w;
        // Neither playing nor an answer is set, so this is a cancelled panel during a pause: no
        // snapshot may be taken and "resume" must not appear.
        w.controller().onSnapShot();
        QCOMPARE(w.events, (QStringList{"pause", "snapshot panel snapshot_20180301090542345"}));
    }

    void copyPanelChoosesOneFolderStartingAtHome()
    {
        QWidget window;
        window.show();
        // Placed inside the temporary home but apart from it, so that returning the starting
        // folder cannot pass for returning the chosen one.
        const QString destination = _home.filePath("copies");
        QDir().mkpath(destination);
        whenModal<QFileDialog>([&](QFileDialog *panel) {
            QCOMPARE(panel->fileMode(), QFileDialog::Directory);
            QCOMPARE(panel->labelText(QFileDialog::Accept), QStringLiteral("Save"));
            // Canonical paths are compared because the temporary folder may be reached through a
            // symbolic link.
            QCOMPARE(QDir(panel->directory()).canonicalPath(), QDir(_home.path()).canonicalPath());
            panel->setDirectory(destination);
            static_cast<QDialog *>(panel)->accept();
        });
        QCOMPARE(QDir(FileOperationsController::runCopyPanel(&window)).canonicalPath(), QDir(destination).canonicalPath());

        // A cancelled panel must return an empty string, the answer the fixture's callbacks
        // imitate.
        whenModal<QFileDialog>([](QFileDialog *panel) { panel->reject(); });
        QCOMPARE(FileOperationsController::runCopyPanel(&window), QString());
    }

    void snapshotPanelProposesTheName()
    {
        QWidget window;
        window.show();
        whenModal<QFileDialog>([](QFileDialog *panel) {
            QCOMPARE(panel->acceptMode(), QFileDialog::AcceptSave);
            // Accepted with nothing typed, so the returned path can only come from the proposed
            // name and the home folder the panel starts in.
            static_cast<QDialog *>(panel)->accept();
        });
        QCOMPARE(FileOperationsController::runSnapshotPanel(&window, "snapshot_1.jpg"), _home.filePath("snapshot_1.jpg"));
    }

    void settingsSheetOpensOnlyWithACard()
    {
        Window w;
        w.show();
        w.controller().viewDidAppear();
        // Without a card the handler must do nothing, even when called directly and not through
        // the disabled button.
        w.controller().onSettings();
        QVERIFY(w.window.findChildren<SettingViewController *>().isEmpty());

        w.mountCard("CARD", "LANGUAGE=1\n");
        QVERIFY(processEventsUntil([&] { return w.settingButton->isEnabled(); }));
        // The sheet offering the card opened on the mount and is dismissed first, so that it does
        // not stand in the way of the settings sheet.
        w.openSheets().first()->reject();
        w.controller().onSettings();
        const auto sheets = w.window.findChildren<SettingViewController *>();
        QCOMPARE(sheets.size(), 1);
        QVERIFY(sheets.first()->isVisible());
        QCOMPARE(sheets.first()->windowModality(), Qt::WindowModal);
    }

    void informationOpensAsASheet()
    {
        Window w;
        w.show();
        // Unlike the settings, this sheet needs no card.
        w.controller().onInformation();
        const auto sheets = w.window.findChildren<InfoViewController *>();
        QCOMPARE(sheets.size(), 1);
        QVERIFY(sheets.first()->isVisible());
        QCOMPARE(sheets.first()->windowModality(), Qt::WindowModal);
    }

    void siteButtonFollowsTheSetting()
    {
        {
            // Its own scope ends this window before the address is stored. init() has cleared the
            // preferences, so there is no address: the button is disabled and the handler opens
            // nothing.
            Window w;
            w.controller().onSite();
            QVERIFY(!w.siteButton->isEnabled());
            QVERIFY(_opened.isEmpty());
        }
        // Stored before the second controller is made, since creating it is all that happens
        // before the button is expected to be enabled.
        QSettings("Tandem", "Tandem").setValue(kSiteAddressKey, "https://example.com/support");
        Window w;
        w.controller();
        QVERIFY(w.siteButton->isEnabled());
        w.controller().onSite();
        QCOMPARE(_opened, QList<QUrl>{QUrl("https://example.com/support")});
    }

private:
    // Serves as HOME and as the place of the settings for the whole run, so it has to live as long
    // as the test object.
    QTemporaryDir _home;
    QList<QUrl> _opened;
};

// The test class is declared in this source file, so the output of moc has to be included after
// it.
QTEST_MAIN(FileOperationsTest)
#include "file_operations_test.moc"
