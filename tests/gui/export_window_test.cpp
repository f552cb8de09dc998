// Export… in the window: offered once a recording is checked, it opens the export window, which
// writes the checked recordings into the chosen folder with its progress bar filling up, says so
// in the status areas, and leaves nothing behind when cancelled. Until a folder is chosen it
// proposes the videos folder's "Tandem exports", made when the first export starts.

#include "ExportViewController.h"
#include "MainWindowFixture.h"
#include "RecordingsTableModel.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

using namespace mainwindow;

// The cases share one small card folder, filled once and only read afterwards, while the
// destinations are temporary folders made by the case that needs them. Preferences outlive a case:
// init() removes the kinds, layout, mirror and overlay, but not the folder, so a case that exports
// sets or plants its own folder first.
class ExportWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void checkedRecordingsAreExportedWhole();
    void cancelLeavesNothing();
    void withoutAFolderTheVideosFolderIsMadeOnFirstUse();
    void theCompositesSpeedIsInTheWindowsUnit_data();
    void theCompositesSpeedIsInTheWindowsUnit();
    void closingTheMainWindowClosesTheExportWindowToo_data();
    void closingTheMainWindowClosesTheExportWindowToo();

private:
    QTemporaryDir _settings;
    QTemporaryDir _card;
};

namespace {

// %1 takes the channel letter: arg('F') gives 2018-03-01-09h-05m-50s_F_normal.mp4.
const char kRecording[] = "2018-03-01-09h-05m-50s_%1_normal.mp4";

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so that a leftover dot file would fail a comparison instead of
    // passing unseen.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

ExportViewController *openExportWindow(MainViewController &window)
{
    // A disabled action ignores trigger(), so a recording has to be checked before this is called.
    // The result is null when the action or the window is not found, which callers must verify
    // before using it.
    auto *action = window.findChild<QAction *>(QStringLiteral("exportAction"));
    if (!action)
        return nullptr;
    action->trigger();
    return window.findChild<ExportViewController *>();
}

}  // namespace

void ExportWindowTest::initTestCase()
{
    isolate(_settings);
    const QString record = sampleRecordings();
    // A skip here also skips the test functions, so without a sample card none of them runs
    // against an empty folder.
    if (record.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
    // Only the F and R files of a single recording are copied, which is why the table is later
    // expected to have exactly one row.
    for (const char channel : {'F', 'R'})
        QVERIFY(QFile::copy(record + QLatin1Char('/') + QString(kRecording).arg(channel),
                            _card.filePath(QString(kRecording).arg(channel))));
}

void ExportWindowTest::init()
{
    // The dialog keeps the kinds and layout chosen last; each test starts from its defaults.
    QSettings preferences;
    for (const char *key : {ExportViewController::kOriginalKey, ExportViewController::kCompositeKey,
                            ExportViewController::kLayoutKey, ExportViewController::kMirrorKey,
                            ExportViewController::kOverlayKey})
        preferences.remove(QLatin1String(key));
}

void ExportWindowTest::cleanupTestCase()
{
    checkLeaksWhileTheGlDriverIsLoaded();
}

void ExportWindowTest::checkedRecordingsAreExportedWhole()
{
    MainViewController window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addLocations({QUrl::fromLocalFile(_card.path())});
    // Two files, one row: the F and R files count as one recording.
    QCOMPARE(window.tableModel()->rowCount(), 1);
    auto *action = window.findChild<QAction *>(QStringLiteral("exportAction"));
    QVERIFY(action);
    QVERIFY(!action->isEnabled());
    window.tableModel()->setChecked(0, true);
    QVERIFY(action->isEnabled());

    ExportViewController *dialog = openExportWindow(window);
    QVERIFY(dialog);
    QTemporaryDir destination;
    dialog->findChild<QLineEdit *>(QStringLiteral("folderEdit"))->setText(destination.path());
    // The spy has to be connected before the click, or an export that ended early would go
    // unnoticed and the wait would run into its limit.
    QSignalSpy ended(dialog, &ExportViewController::exportsEnded);
    dialog->exportButton()->click();
    // The click only starts the export; the wait below runs the event loop in which it reports its
    // end.
    QVERIFY(dialog->isExporting());
    QVERIFY(ended.wait(60000));

    // Both channels get a video, but the checksum, GPX and KML files carry the F stem alone: five
    // F files and one R file make six. The list has to stand in the order filesIn() returns, where
    // upper case sorts before lower case, hence SHA256SUMS ahead of card-SHA256SUMS.
    const QString stem = QStringLiteral("2018-03-01-09h-05m-50s_%1_normal_0s-5s");
    QCOMPARE(filesIn(destination.path()),
             (QStringList{stem.arg('F') + ".SHA256SUMS", stem.arg('F') + ".card-SHA256SUMS", stem.arg('F') + ".gpx",
                          stem.arg('F') + ".kml",
                          stem.arg('F') + ".mp4", stem.arg('R') + ".mp4"}));
    auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(bar->value(), bar->maximum());
    // The signal's first argument is the closing message, and its count must agree with the six
    // names above.
    QVERIFY(ended.first().first().toString().endsWith(QStringLiteral("(files: 6)")));
    QCOMPARE(outlet<QLabel>(window, "statusLabel")->toolTip(), ended.first().first().toString());
    // Exporting also stores the folder that was typed in, which is what a later export window can
    // propose.
    QCOMPARE(QSettings().value(ExportViewController::kFolderKey).toString(), destination.path());
}

void ExportWindowTest::cancelLeavesNothing()
{
    ExportRequest request;
    // One piece made of the F and R files. The window is built straight from this request, so no
    // main window or table is involved.
    request.pieces = {{_card.filePath(QString(kRecording).arg('F')), _card.filePath(QString(kRecording).arg('R'))}};
    ExportViewController dialog({request}, QStringLiteral("one recording"));
    dialog.show();
    QTemporaryDir destination;
    dialog.findChild<QLineEdit *>(QStringLiteral("folderEdit"))->setText(destination.path());
    QSignalSpy ended(&dialog, &ExportViewController::exportsEnded);
    // This spy tells a stopped export from a closed window: reject() during an export must do the
    // first without emitting rejected.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // The composite takes long enough to be cancelled half-way.
    dialog.findChild<QCheckBox *>(QStringLiteral("originalCheck"))->setChecked(false);
    dialog.findChild<QCheckBox *>(QStringLiteral("compositeCheck"))->setChecked(true);
    auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    dialog.exportButton()->click();
    // The second condition ends the wait at once if the export finishes or fails before the bar
    // has moved.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0 || !dialog.isExporting(), 60000);
    // Cancel while exporting stops the export, and the window stays to say how it ended.
    dialog.reject();
    QVERIFY(ended.wait(60000));
    QVERIFY(ended.first().first().toString().contains(QStringLiteral("cancelled")));
    // The second argument tells whether the export succeeded; a cancelled one reports false.
    QCOMPARE(ended.first().at(1).toBool(), false);
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(filesIn(destination.path()), QStringList());
    QVERIFY(dialog.exportButton()->isEnabled());
    // Nothing was written, and the bar does not say otherwise.
    QCOMPARE(bar->value(), 0);
}

void ExportWindowTest::theCompositesSpeedIsInTheWindowsUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("written");
    QTest::newRow("mph") << int(SpeedUnit::mph) << "mph";
    QTest::newRow("km/h") << int(SpeedUnit::kmh) << "km/h";
}

void ExportWindowTest::theCompositesSpeedIsInTheWindowsUnit()
{
    QFETCH(int, unit);
    QFETCH(QString, written);
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(_card.path())});
    // The unit is chosen before the export window opens, since the check reads the request that
    // window was opened with: the km/h row must find "km/h" there.
    window.playbackService().setSpeedUnit(SpeedUnit(unit));
    window.tableModel()->setChecked(0, true);
    ExportViewController *dialog = openExportWindow(window);
    QVERIFY(dialog);
    QCOMPARE(dialog->requests().size(), 1);
    QCOMPARE(dialog->requests().first().speedUnit, written);
}

void ExportWindowTest::closingTheMainWindowClosesTheExportWindowToo_data()
{
    // The flag is also the expected outcome: true means the export is cut short and the folder
    // must be empty, false means the files must still be there.
    QTest::addColumn<bool>("whileExporting");
    QTest::newRow("while exporting") << true;
    QTest::newRow("once exported") << false;
}

void ExportWindowTest::closingTheMainWindowClosesTheExportWindowToo()
{
    QFETCH(bool, whileExporting);
    MainViewController window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addLocations({QUrl::fromLocalFile(_card.path())});
    window.tableModel()->setChecked(0, true);
    // The QPointer turns null when the window is destroyed, so the last wait can check for
    // destruction and not merely for hiding, without touching a dangling pointer.
    QPointer<ExportViewController> dialog = openExportWindow(window);
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTemporaryDir destination;
    dialog->findChild<QLineEdit *>(QStringLiteral("folderEdit"))->setText(destination.path());
    // The slow composite is wanted only where the main window has to be closed in the middle of
    // the export.
    dialog->findChild<QCheckBox *>(QStringLiteral("compositeCheck"))->setChecked(whileExporting);
    QSignalSpy ended(dialog, &ExportViewController::exportsEnded);
    dialog->exportButton()->click();
    if (whileExporting)
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"))->value() > 0, 60000);
    else
        QVERIFY(ended.wait(60000));

    // As the window manager's close button does it: through the window system, where a window
    // blocked by a modal one is not let close.
    QVERIFY(window.windowHandle()->close());
    // Hiding and destruction are polled, because either may need further turns of the event loop
    // after close() has returned.
    QTRY_VERIFY(!window.isVisible());
    QTRY_VERIFY(!dialog);
    // A cancelled export leaves nothing; one that was done stays.
    QCOMPARE(filesIn(destination.path()).isEmpty(), whileExporting);
}

void ExportWindowTest::withoutAFolderTheVideosFolderIsMadeOnFirstUse()
{
    // With HOME on an empty folder and XDG_CONFIG_HOME unset, no user directory configuration is
    // found, so the videos folder falls back to Videos below this home.
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    const QString videos = home.filePath(QStringLiteral("Videos/Tandem exports"));
    // A folder chosen before that is gone now is not proposed again.
    QSettings().setValue(ExportViewController::kFolderKey, home.filePath(QStringLiteral("gone")));

    ExportRequest request;
    request.pieces = {{_card.filePath(QString(kRecording).arg('F')), _card.filePath(QString(kRecording).arg('R'))}};
    ExportViewController dialog({request}, QStringLiteral("one recording"));
    dialog.show();
    const QString proposed = dialog.findChild<QLineEdit *>(QStringLiteral("folderEdit"))->text();
    QSignalSpy ended(&dialog, &ExportViewController::exportsEnded);
    // Sampled after the window is shown but before the click, to prove that proposing the folder
    // does not create it.
    const bool existedBefore = QFileInfo::exists(videos);
    dialog.exportButton()->click();
    // The result is kept and verified later: a failing check returns from the function at once,
    // which would leave HOME pointing at a deleted folder for whatever runs next.
    const bool waited = ended.wait(60000);
    qputenv("HOME", previousHome);
    // An empty value means the variable was unset or blank before, and then it stays unset.
    if (!previousConfig.isEmpty())
        qputenv("XDG_CONFIG_HOME", previousConfig);

    QCOMPARE(proposed, videos);
    QVERIFY(!existedBefore);
    QVERIFY(waited);
    // The default kinds give the same six files as the export from the main window.
    QCOMPARE(filesIn(videos).size(), 6);
    QCOMPARE(QSettings().value(ExportViewController::kFolderKey).toString(), videos);
}

QTEST_MAIN(ExportWindowTest)
#include "export_window_test.moc"
