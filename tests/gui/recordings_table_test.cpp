/*
 * Drives the recordings table and its model through Qt Test, for the most part by way of a whole
 * main window filled from a card of sample recordings. A typical test builds its own window,
 * passes paths to `addLocations`, acts on the model or the buttons, then compares rows, checks,
 * filter mode and viewer status. The last test leaves the window out and joins a list service to a
 * model directly, to count file reads. What the tests share is the settings directory, the card
 * path and the process-wide default locale, so a test that changes the locale has to put it back.
 */
#include "AppKitExtensions.h"
#include "DataSize.h"
#include "MainWindowFixture.h"
#include "MediaType.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

using namespace mainwindow;

// Qt Test runs the private slots in the order they are declared here. A slot ending in `_data` is
// no test itself: it fills the table of rows for the test of the same name, which then runs once
// for each row.
class RecordingsTableTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void rowsShowModeDateTimeAndSize();
    void datesFollowTheInterfaceLanguage_data();
    void datesFollowTheInterfaceLanguage();
    void modeButtonsFilterAsAGroupOfAtMostOne();
    void aLocationWithoutRecordingsSaysSo_data();
    void aLocationWithoutRecordingsSaysSo();
    void checkBoxesEnableSave();
    void checksStayWithTheirRecordings();
    void saveCountsOnlyTheCheckedRowsAModeShows();
    void dropOfAFolderAddsIt();
    void eachRecordingsFilesAreReadOnceOffTheWindowsThread();
    void dropsWithoutFileNamesAreRefused_data();
    void dropsWithoutFileNamesAreRefused();
    void commandLinePathsAreAddedAsByTheOpenPanel();

private:
    // A member rather than a local, so that the directory lasts through every test; it is deleted
    // with the test object.
    QTemporaryDir _settings;
    // Path of the sample card's folder, set once before the first test. The expected row numbers
    // below, such as 3 for the event recording, depend on the nine recordings it holds.
    QString _card;
};

namespace {

// Drags data over the table and drops it there, as a user would; returns whether it was taken.
bool dragAndDrop(QTableView *table, QMimeData *data)
{
    // An item view takes its drag events through the viewport, so they are sent there and not to
    // the table itself. The events only borrow `data`; the caller keeps it alive and frees it.
    QWidget *target = table->viewport();
    const QPoint point(10, 10);
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Qt sends no move or drop to a widget that refused the enter, so a refusal ends the drag here
    // too.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// One text per row, in row order and with duplicates kept, so comparing it with a list of one text
// also proves that a single row is shown.
QStringList modeColumn(const RecordingsTableModel &model)
{
    QStringList modes;
    for (int row = 0; row < model.rowCount(); ++row)
        modes << model.index(row, int(RecordingsTableModel::Column::mode)).data().toString();
    return modes;
}

}

void RecordingsTableTest::initTestCase()
{
    isolate(_settings);
    // Dates are written the interface language's way; these tests read them in American English.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    _card = sampleRecordings();
    // A skip in `initTestCase` skips every test of the class, so the tests below need not check
    // for the card.
    if (_card.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
}

void RecordingsTableTest::rowsShowModeDateTimeAndSize()
{
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(_card)});
    const RecordingsTableModel &model = *window.tableModel();
    // The rows are counted straight after `addLocations`, with no event loop run between, so that
    // call must return with its rows in place. A drop is different and has to be waited for.
    QCOMPARE(model.rowCount(), 9);
    QCOMPARE(model.columnCount(), 5);

    // The value of a `Column` is also its column index in the model.
    const auto cell = [&](int row, RecordingsTableModel::Column column) {
        return model.index(row, int(column)).data().toString();
    };
    QCOMPARE(cell(0, RecordingsTableModel::Column::mode), localized("List Mode infinite"));
    QCOMPARE(cell(0, RecordingsTableModel::Column::date), QStringLiteral("3/1/18"));
    QCOMPARE(cell(0, RecordingsTableModel::Column::time), QStringLiteral("09:05:30"));
    // The expected size is that of the one file the recording's url names, written by the same
    // `displaySize`. This checks which file is measured; the wording of sizes is checked by the
    // language test.
    QCOMPARE(cell(0, RecordingsTableModel::Column::size), displaySize(QFileInfo(window.mediaList().mediaList().at(0).url().toLocalFile()).size()));
    QCOMPARE(cell(3, RecordingsTableModel::Column::mode), localized("List Mode event"));
    QCOMPARE(model.index(0, int(RecordingsTableModel::Column::selection)).data(Qt::CheckStateRole).toInt(),
             int(Qt::Unchecked));
    QCOMPARE(model.objectValue(0), QStringLiteral("2018-03-01-09h-05m-30s_F_normal.mp4"));
    // Rows run from 0 to 8, so 9 is one past the end: the model must answer with its placeholder
    // text.
    QCOMPARE(model.objectValue(9), QStringLiteral("파일명 없음"));
    QCOMPARE(model.headerData(4, Qt::Horizontal, RecordingsTableModel::IdentifierRole).toString(),
             QStringLiteral("SelectionIdentifier"));
}

void RecordingsTableTest::datesFollowTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("size");
    // Sizes in units of 1024 named as the language names them, never as bits.
    QTest::newRow("en") << "en_US" << "3/1/18" << R"(^\d+(\.\d)? (kB|MB)$)";
    // French puts a comma before the decimal and counts in octets: "1,4 Mo" matches, "1.4 MB" does
    // not. The pattern wants a plain space before the unit.
    QTest::newRow("fr") << "fr_FR" << "01/03/2018" << R"(^\d+(,\d)? (ko|Mo)$)";
    QTest::newRow("ko") << "ko_KR" << "18. 3. 1." << R"(^\d+(\.\d)? (kB|MB)$)";
}

void RecordingsTableTest::datesFollowTheInterfaceLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, size);
    // Set before the window exists, so that everything it builds and formats sees this language.
    QLocale::setDefault(QLocale(locale));
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(_card)});
    const QString shown = window.tableModel()->index(0, int(RecordingsTableModel::Column::date)).data().toString();
    const QString shownSize = window.tableModel()->index(0, int(RecordingsTableModel::Column::size)).data().toString();
    // Restored before the comparisons, because a failed one returns from the function at once and
    // would leave the other language to the tests that follow.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    QCOMPARE(shown, date);
    QVERIFY2(QRegularExpression(size).match(shownSize).hasMatch(), qPrintable(shownSize));
}

void RecordingsTableTest::aLocationWithoutRecordingsSaysSo_data()
{
    QTest::addColumn<QStringList>("files");
    // Empty when the folder itself is added, otherwise the file inside it to add. In the next
    // column `%1` stands for the added path, and an empty message means no complaint is expected.
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty folder") << QStringList{} << "" << "No recordings in %1";
    QTest::newRow("folder of other files") << QStringList{"notes/list.txt", "photo.jpg"} << "" << "No recordings in %1";
    QTest::newRow("a file of another kind") << QStringList{"list.txt"} << "list.txt" << "%1 is not a recording";
    // The file lies two folders down and holds only filler text, so it must be found by descending
    // and accepted by its name for the message to stay empty.
    QTest::newRow("a recording deep inside") << QStringList{"a/b/2018-03-01-09h-05m-30s_F_normal.mp4"} << "" << "";
}

void RecordingsTableTest::aLocationWithoutRecordingsSaysSo()
{
    QFETCH(QStringList, files);
    QFETCH(QString, added);
    QFETCH(QString, message);
    QTemporaryDir folder;
    for (const QString &file : files) {
        // Opening a file for writing does not create its folders, so "notes/list.txt" needs
        // "notes" made first. For a file at the top the folder is there already, and `mkpath` does
        // nothing.
        QDir().mkpath(QFileInfo(folder.filePath(file)).absolutePath());
        QFile make(folder.filePath(file));
        QVERIFY(make.open(QIODevice::WriteOnly));
        make.write("not much");
    }
    const QString path = added.isEmpty() ? folder.path() : folder.filePath(added);
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(path)});
    // An empty message has no `%1` to fill, and `arg` would print a warning about it.
    const QString expected = message.isEmpty() ? QString() : message.arg(QDir::toNativeSeparators(path));
    QCOMPARE(outlet<QLabel>(window, "statusLabel")->toolTip(), expected);
}

void RecordingsTableTest::modeButtonsFilterAsAGroupOfAtMostOne()
{
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(_card)});
    const QList<QAbstractButton *> buttons = window.listButtons();
    QCOMPARE(buttons.size(), 5);
    // Manual is on before event is pressed.
    buttons[4]->click();

    QAbstractButton *event = outlet<QAbstractButton>(window, "eventButton");
    event->click();
    QCOMPARE(window.mediaList().type(), MediaType::event);
    for (QAbstractButton *button : buttons)
        QCOMPARE(button->isChecked(), button == event);
    QCOMPARE(modeColumn(*window.tableModel()), QStringList {localized("List Mode event")});

    // A second click on the button that is on turns it off, which leaves no mode chosen and shows
    // all nine rows again.
    event->click();
    QVERIFY(!event->isChecked());
    QCOMPARE(window.mediaList().type(), MediaType::all);
    QCOMPARE(window.tableModel()->rowCount(), 9);

    // Each button stands for its own mode.
    const QList<MediaType> modes {MediaType::always, MediaType::event, MediaType::parking, MediaType::parkingEvent,
                                  MediaType::manual};
    // `modes` must keep the order of `listButtons`. Each click here lands on a button that is off,
    // since event was switched off above and later only the previous button is on; a click on one
    // that is on would give `MediaType::all`.
    for (int position = 0; position < buttons.size(); ++position) {
        buttons[position]->click();
        QCOMPARE(window.mediaList().type(), modes[position]);
    }
}

void RecordingsTableTest::checkBoxesEnableSave()
{
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(_card)});
    auto *save = outlet<QAbstractButton>(window, "saveButton");
    RecordingsTableModel &model = *window.tableModel();
    const QModelIndex box = model.index(2, int(RecordingsTableModel::Column::selection));
    QVERIFY(model.flags(box) & Qt::ItemIsUserCheckable);
    QVERIFY(!save->isEnabled());

    // The same call an item view makes when a user ticks the box; it must return true for the
    // change to count as taken.
    QVERIFY(model.setData(box, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(save->isEnabled());
    QCOMPARE(window.checkedRows(), QList<int> {2});

    QVERIFY(model.setData(box, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!save->isEnabled());
    QVERIFY(window.checkedRows().isEmpty());
}

void RecordingsTableTest::checksStayWithTheirRecordings()
{
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(_card)});
    RecordingsTableModel &model = *window.tableModel();
    model.setChecked(3, true);
    model.setChecked(8, true);

    // The event recording is the only row of the event mode, and still checked there.
    outlet<QAbstractButton>(window, "eventButton")->click();
    // `checkedRows` numbers the rows on show, not the recordings: the one at row 3 of the full
    // list is row 0 here, and the one at row 8 is hidden and left out. Both come back at 3 and 8
    // once the filter is off.
    QCOMPARE(window.checkedRows(), QList<int> {0});
    outlet<QAbstractButton>(window, "eventButton")->click();
    QCOMPARE(window.checkedRows(), (QList<int> {3, 8}));

    // Adding the same card again reloads the table and keeps the checks.
    window.addLocations({QUrl::fromLocalFile(_card)});
    QCOMPARE(window.checkedRows(), (QList<int> {3, 8}));
}

// A copy copies the checked rows on show; Save is off while a mode hides every checked one.
void RecordingsTableTest::saveCountsOnlyTheCheckedRowsAModeShows()
{
    MainViewController window;
    window.addLocations({QUrl::fromLocalFile(_card)});
    auto *save = outlet<QAbstractButton>(window, "saveButton");
    // The event recording.
    window.tableModel()->setChecked(3, true);
    QVERIFY(save->isEnabled());

    // Hiding the event recording keeps its check: it counts again as soon as a mode shows it,
    // without being ticked anew.
    outlet<QAbstractButton>(window, "manualButton")->click();
    QVERIFY(window.checkedRows().isEmpty());
    QVERIFY(!save->isEnabled());

    outlet<QAbstractButton>(window, "eventButton")->click();
    QCOMPARE(window.checkedRows(), QList<int> {0});
    QVERIFY(save->isEnabled());

    outlet<QAbstractButton>(window, "eventButton")->click();
    QVERIFY(save->isEnabled());
}

void RecordingsTableTest::dropOfAFolderAddsIt()
{
    MainViewController window;
    window.resize(1000, 760);
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(_card)});

    // Connected before the drop so that no signal is missed. `wait` only notices signals sent
    // after it starts, hence the count is looked at first.
    QSignalSpy listed(&window, &MainViewController::listingFinished);
    QVERIFY(dragAndDrop(table(window), data));
    // The folder is walked off the window's thread; its rows come in as they are found.
    QVERIFY(listed.count() == 1 || listed.wait(30000));
    QCOMPARE(window.tableModel()->rowCount(), 9);
    QCOMPARE(window.viewerStatus(), ViewerStatus::load);
    delete data;
}

void RecordingsTableTest::dropsWithoutFileNamesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain text") << "text" << false;
    QTest::newRow("web address") << "web" << false;
    // One address that is not a local file refuses the whole drop; the card beside it is not added
    // either.
    QTest::newRow("file among web addresses") << "mixed" << false;
    QTest::newRow("empty list of file names") << "empty" << true;
}

void RecordingsTableTest::dropsWithoutFileNamesAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);

    MainViewController window;
    QMimeData data;
    if (kind == QLatin1String("text"))
        data.setText(_card);
    else if (kind == QLatin1String("web"))
        data.setUrls({QUrl(QStringLiteral("https://example.com/a_F_normal.mp4"))});
    else if (kind == QLatin1String("mixed"))
        data.setUrls({QUrl::fromLocalFile(_card), QUrl(QStringLiteral("https://example.com/"))});
    else
        data.setData(QStringLiteral("text/uri-list"), QByteArray());

    // Row and column -1 with no parent is how Qt reports a drop on no particular item. The two
    // checks after it hold for every data row: even the accepted empty list adds nothing and
    // leaves the viewer unloaded.
    QCOMPARE(window.tableModel()->dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()), accepted);
    QCOMPARE(window.tableModel()->rowCount(), 0);
    QCOMPARE(window.viewerStatus(), ViewerStatus::unloaded);
}

void RecordingsTableTest::commandLinePathsAreAddedAsByTheOpenPanel()
{
    MainViewController window;
    const QString first = _card + QStringLiteral("/2018-03-01-09h-06m-00s_F_event.mp4");
    // The second path does not exist. It must add no row and not keep the first from being added.
    window.addLocations({QUrl::fromLocalFile(first), QUrl::fromLocalFile(_card + QStringLiteral("/missing"))});
    QCOMPARE(window.tableModel()->rowCount(), 1);
    QCOMPARE(window.tableModel()->objectValue(0), QStringLiteral("2018-03-01-09h-06m-00s_F_event.mp4"));
    // Only the one file was named, yet the recording has both channels, so its partner was found
    // beside it.
    QCOMPARE(window.mediaList().mediaList().at(0).channels(), 2);
}

// Damage and length are read once per recording, on the model's reader thread; asking a row for
// anything (as painting does) reads no file, and neither does a reload.
void RecordingsTableTest::eachRecordingsFilesAreReadOnceOffTheWindowsThread()
{
    // Declared before the model, which is built on it, so it is destroyed after it.
    MediaListService list;
    RecordingsTableModel model(list);
    QMutex lock;
    QStringList read;
    bool onWindowThread = false;
    // Installed before the first `reload`, so that every read passes through it and is counted.
    // The lock is needed because it runs on another thread than the test; the real reading is
    // still done by `RecordingFacts::read`.
    model.setFactsReader([&](const Media &media) {
        QMutexLocker locked(&lock);
        read << media.url().fileName();
        onWindowThread = onWindowThread || QThread::currentThread() == qApp->thread();
        return RecordingFacts::read(media);
    });
    list.add(_card);
    model.reload();
    // The answers are thrown away: what matters is whether asking makes the model read a file.
    const auto askEverything = [&] {
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ToolTipRole),
                                 int(Qt::CheckStateRole), RecordingsTableModel::DamagedRole})
                    model.data(model.index(row, column), role);
            }
        }
    };
    askEverything();
    // The wait keeps the event loop running while the reader works. Nine reads for nine rows then
    // show that the questions asked meanwhile caused no second read.
    QTRY_VERIFY_WITH_TIMEOUT(!model.factsPending(), 30000);
    QCOMPARE(read.size(), 9);
    QVERIFY(!onWindowThread);
    for (int row = 0; row < model.rowCount(); ++row)
        QVERIFY(model.facts(row).has_value());
    askEverything();
    model.reload();
    askEverything();
    // Checked without waiting: a reload that queued the recordings again would be pending here,
    // and the count below would grow beyond 9.
    QVERIFY(!model.factsPending());
    QCOMPARE(read.size(), 9);
}

// Makes the `QApplication` the windows need and runs the slots. The moc output is included last
// because the class is defined in this source file and must be complete by then.
QTEST_MAIN(RecordingsTableTest)
#include "recordings_table_test.moc"
