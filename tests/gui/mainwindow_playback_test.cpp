#include "FrameStrip.h"
#include "GSensorView.h"
#include "MainWindowFixture.h"
#include "ShownPicture.h"
#include "VideoOpenGLView.h"

#include <QAbstractSlider>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QImage>
#include <QMessageBox>
#include <QScreen>

#include <cmath>
#include <thread>
#include <optional>

using namespace mainwindow;

// Plays recordings of the sample card in the main window. Rows of the card, oldest first:
// 0 09:05:30 (20 s), 1 09:05:50 (5 s), 2 09:05:55 (5 s), 3 event (6 s), 4 front only (4 s),
// 5 motion, 6 parking, 7 manual (5 s), 8 the AVI pair (4 s).
class MainWindowPlaybackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void playWithNothingSelectedPlaysNothing();
    void downWithNoSelectionPlaysTheFirstRowInStep();
    void doubleClickingThePlayingRowPlaysItFromItsStart_data();
    void doubleClickingThePlayingRowPlaysItFromItsStart();
    void doubleClickingAnotherRowOpensItWithTheSpinnerInBetween();
    void previousOnTheFirstRowDoesNothing();
    void stopClearsTheReadouts();
    void nextOnTheLastRowStopsAndClearsTheReadouts();
    void addingAFolderWhilePlayingStops();
    void anEndingRecordingIsFollowedByTheNextAndTheLastEndsInAStop();
    void repeatedEndReportsMoveOnOnce();
    void fastNextPressesLeaveTheWindowAnsweringAndPlayingTheLastRow();
    void aClickOnTheSeekBarSeeksThere();
    void draggingTheKnobWhilePausedSeeksWhereTheHandIs();
    void thePictureFollowsTheSlidersFromTheStart();
    void fullScreenPlaysOnThroughAStepAndARecordingsEnd();
    void aRecordingThatCannotBeOpenedLeavesTheWindowStoppedAndSaysSo_data();
    void aRecordingThatCannotBeOpenedLeavesTheWindowStoppedAndSaysSo();
    void upThenDownAtOncePlaysTheRowSelected();
    void anEndReportedJustAfterDownDoesNotSkipARow();
    void theAdvancePassesOverADamagedRecordingAndTheListFollows();

private:
    void openRow(int row);
    int playStatus() const;
    double position() const;
    // True when an event posted now is handled within a second.
    bool answers();

    QTemporaryDir _settings;
    QString _card;
    MainViewController *_window = nullptr;
};

namespace {

// Where the white marker that crosses every sample picture once a second is, as a fraction of
// the picture's width; none when no marker is seen.
std::optional<double> markerPosition(const QImage &frame)
{
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int count = 0;
    for (int y = int(image.height() * 0.84); y < int(image.height() * 0.99); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200) {
                sum += x;
                ++count;
            }
        }
    }
    if (count < 4)
        return std::nullopt;
    return sum / count / image.width();
}

// The frame number on the display where the view is, read from the screen itself rather than
// from the view.
int frameOnScreen(const VideoOpenGLView *view)
{
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    const QPixmap shown = view->screen()->grabWindow(0, origin.x(), origin.y(), view->width(), view->height());
    return frameStripNumber(shownPicture(*view, shown.toImage()));
}

}

void MainWindowPlaybackTest::initTestCase()
{
    isolate(_settings);
    _card = sampleRecordings();
    if (_card.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
}

void MainWindowPlaybackTest::cleanupTestCase()
{
    checkLeaksWhileTheGlDriverIsLoaded();
}

void MainWindowPlaybackTest::init()
{
    _window = new MainViewController;
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    _window->addLocations({QUrl::fromLocalFile(_card)});
    QCOMPARE(_window->tableModel()->rowCount(), 9);
    QCOMPARE(_window->viewerStatus(), ViewerStatus::load);
}

void MainWindowPlaybackTest::cleanup()
{
    delete _window;
    _window = nullptr;
}

int MainWindowPlaybackTest::playStatus() const
{
    return _window->playbackService().getplaybackManager()->playStatus();
}

void MainWindowPlaybackTest::openRow(int row)
{
    selectRow(*_window, row);
    _window->changeAndPlayWithSender(table(*_window));
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, row), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QCOMPARE(_window->viewerStatus(), ViewerStatus::playing);
}

void MainWindowPlaybackTest::playWithNothingSelectedPlaysNothing()
{
    auto *play = outlet<QAbstractButton>(*_window, "playButton");
    QVERIFY(play->isEnabled());
    play->click();
    QTest::qWait(300);
    QVERIFY(!play->isChecked());
    QCOMPARE(playStatus(), 0);
    QCOMPARE(_window->viewerStatus(), ViewerStatus::load);
    QVERIFY(text(*_window, "filenameTextField").isEmpty());
}

void MainWindowPlaybackTest::downWithNoSelectionPlaysTheFirstRowInStep()
{
    QTest::keyClick(_window, Qt::Key_Down);
    QCOMPARE(selectedRow(*_window), 0);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QTRY_COMPARE(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 0));
    QCOMPARE(text(*_window, "totalTimeTextField"), QStringLiteral("00:20"));
    QVERIFY(outlet<QAbstractButton>(*_window, "playButton")->isChecked());
    QTRY_VERIFY(outlet<QWidget>(*_window, "snapShotButton")->isEnabled());

    // The clock runs, and the G-sensor and GPS read-outs follow it; the card's first fixes come
    // after two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "timeTextField"), QStringLiteral("00:03"), 30000);
    QVERIFY(text(*_window, "gSensorXLabel") != QLatin1String("X:0.0"));
    QTRY_VERIFY_WITH_TIMEOUT(!text(*_window, "gpsLongitudeLabel").isEmpty(), 30000);
    QVERIFY(text(*_window, "speedLabel").toInt() > 0);
    auto *graph = outlet<GSensorView>(*_window, "_gSensorView");
    QVERIFY(graph->isTraceLoaded());
    const double graphPosition = graph->playingPosition();
    QTRY_VERIFY_WITH_TIMEOUT(graph->playingPosition() > graphPosition, 30000);

    // Both pictures show the same running time: the marker crossing them once a second is at
    // the same place in both.
    for (int sample = 0; sample < 5; ++sample) {
        const QImage front = shownPicture(*_window->mainVideoView());
        const QImage rear = shownPicture(*_window->subVideoView());
        const std::optional<double> frontMarker = markerPosition(front);
        const std::optional<double> rearMarker = markerPosition(rear);
        QVERIFY2(frontMarker && rearMarker, "no marker in the pictures");
        const double apart = std::fabs(*frontMarker - *rearMarker);
        QVERIFY2(std::min(apart, 1 - apart) < 0.08,
                 qPrintable(QStringLiteral("front at %1, rear at %2").arg(*frontMarker).arg(*rearMarker)));
        QTest::qWait(170);
    }
}

void MainWindowPlaybackTest::doubleClickingThePlayingRowPlaysItFromItsStart_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("playing") << false;
    QTest::newRow("paused") << true;
}

// As in a player's list, the recording that plays, chosen again, plays again from its start;
// it never stands still while the button says it plays.
void MainWindowPlaybackTest::doubleClickingThePlayingRowPlaysItFromItsStart()
{
    QFETCH(bool, paused);
    openRow(0);
    const RecFileUnitPtr unit = _window->playbackService().currentFileUnit();
    QTRY_VERIFY_WITH_TIMEOUT(position() > 2.5, 30000);
    auto *play = outlet<QAbstractButton>(*_window, "playButton");
    if (paused) {
        play->click();
        QTRY_COMPARE(playStatus(), 2);
        QVERIFY(!play->isChecked());
    }
    QTableView *rows = table(*_window);
    const QPoint cell = rows->visualRect(_window->tableModel()->index(0, 1)).center();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTRY_VERIFY_WITH_TIMEOUT(position() < 1.5, 10000);
    QCOMPARE(_window->playbackService().currentFileUnit(), unit);
    // It plays, the button says so, and the pictures move on.
    QTRY_COMPARE(playStatus(), 1);
    QVERIFY(play->isChecked());
    const int shown = frameStripNumber(shownPicture(*_window->mainVideoView()));
    QTRY_VERIFY_WITH_TIMEOUT(frameStripNumber(shownPicture(*_window->mainVideoView())) > shown + 15, 10000);
    QVERIFY(position() > 0.5);
    // Space pauses it, as the button showed.
    QTest::keyClick(_window, Qt::Key_Space);
    QTRY_COMPARE(playStatus(), 2);
    QVERIFY(!play->isChecked());
}

void MainWindowPlaybackTest::doubleClickingAnotherRowOpensItWithTheSpinnerInBetween()
{
    openRow(1);
    auto *spinner = outlet<QWidget>(*_window, "activityIndicator");
    QVERIFY(!spinner->isVisible());
    QTableView *rows = table(*_window);
    const QPoint cell = rows->visualRect(_window->tableModel()->index(2, 1)).center();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QCOMPARE(selectedRow(*_window), 2);
    QVERIFY(spinner->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 2), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QVERIFY(!spinner->isVisible());
}

void MainWindowPlaybackTest::previousOnTheFirstRowDoesNothing()
{
    openRow(0);
    const RecFileUnitPtr unit = _window->playbackService().currentFileUnit();
    outlet<QAbstractButton>(*_window, "previousButton")->click();
    QTest::qWait(300);
    QCOMPARE(selectedRow(*_window), 0);
    QCOMPARE(_window->playbackService().currentFileUnit(), unit);
    QCOMPARE(playStatus(), 1);
}

void MainWindowPlaybackTest::stopClearsTheReadouts()
{
    openRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(!text(*_window, "gpsLongitudeLabel").isEmpty(), 30000);
    QVERIFY(text(*_window, "gSensorXLabel") != QLatin1String("X:0.0"));

    outlet<QAbstractButton>(*_window, "stopButton")->click();
    QTRY_VERIFY(text(*_window, "filenameTextField").isEmpty());
    QTRY_COMPARE(playStatus(), 0);
    QTRY_COMPARE(_window->viewerStatus(), ViewerStatus::load);
    QTRY_COMPARE(text(*_window, "gSensorXLabel"), QStringLiteral("X:0.0"));
    QCOMPARE(text(*_window, "gSensorYLabel"), QStringLiteral("Y:0.0"));
    QCOMPARE(text(*_window, "gSensorZLabel"), QStringLiteral("Z:0.0"));
    QCOMPARE(text(*_window, "timeTextField"), QStringLiteral("00:00"));
    QCOMPARE(text(*_window, "totalTimeTextField"), QStringLiteral("00:00"));
    QCOMPARE(text(*_window, "speedLabel"), QStringLiteral("0"));
    QVERIFY(text(*_window, "gpsLatitudeLabel").isEmpty());
    QVERIFY(text(*_window, "gpsLongitudeLabel").isEmpty());
    QCOMPARE(outlet<QAbstractSlider>(*_window, "seekSlider")->value(), 0);
    QVERIFY(!outlet<QAbstractButton>(*_window, "playButton")->isChecked());
}

void MainWindowPlaybackTest::nextOnTheLastRowStopsAndClearsTheReadouts()
{
    openRow(8);
    outlet<QAbstractButton>(*_window, "nextButton")->click();
    QTRY_VERIFY(text(*_window, "filenameTextField").isEmpty());
    QTRY_COMPARE(playStatus(), 0);
    QCOMPARE(selectedRow(*_window), 8);
    QTRY_COMPARE(text(*_window, "timeTextField"), QStringLiteral("00:00"));
    QTRY_COMPARE(text(*_window, "gSensorXLabel"), QStringLiteral("X:0.0"));
    QCOMPARE(text(*_window, "speedLabel"), QStringLiteral("0"));
}

void MainWindowPlaybackTest::addingAFolderWhilePlayingStops()
{
    openRow(3);
    // Paused counts as playing too.
    outlet<QAbstractButton>(*_window, "playButton")->click();
    QTRY_COMPARE(playStatus(), 2);
    const QString total = text(*_window, "totalTimeTextField");

    _window->addLocations({QUrl::fromLocalFile(_card)});
    QCOMPARE(_window->viewerStatus(), ViewerStatus::load);
    QTRY_COMPARE(playStatus(), 0);
    QVERIFY(!outlet<QAbstractButton>(*_window, "playButton")->isChecked());
    QTRY_COMPARE(text(*_window, "gSensorXLabel"), QStringLiteral("X:0.0"));
    // The file name and the times keep their last values.
    QCOMPARE(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 3));
    QCOMPARE(text(*_window, "totalTimeTextField"), total);
}

void MainWindowPlaybackTest::anEndingRecordingIsFollowedByTheNextAndTheLastEndsInAStop()
{
    openRow(7);
    auto *seek = outlet<QAbstractSlider>(*_window, "seekSlider");
    seek->setValue(seek->maximum() - 700);
    _window->onMainSlider(seek);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 8), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QCOMPARE(selectedRow(*_window), 8);

    seek->setValue(seek->maximum() - 700);
    _window->onMainSlider(seek);
    QTRY_VERIFY_WITH_TIMEOUT(text(*_window, "filenameTextField").isEmpty(), 30000);
    QTRY_COMPARE(playStatus(), 0);
    QTRY_COMPARE(_window->viewerStatus(), ViewerStatus::load);
    QCOMPARE(selectedRow(*_window), 8);
}

void MainWindowPlaybackTest::repeatedEndReportsMoveOnOnce()
{
    openRow(1);
    // The engine repeats its end report until the recording is stopped; reports queued before
    // the next recording opens must not skip it.
    _window->endOfFile();
    _window->endOfFile();
    _window->endOfFile();
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 2), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QTest::qWait(500);
    QCOMPARE(selectedRow(*_window), 2);
    QCOMPARE(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 2));
}

double MainWindowPlaybackTest::position() const
{
    return _window->playbackService().getplaybackManager()->getPosition();
}

bool MainWindowPlaybackTest::answers()
{
    bool handled = false;
    QMetaObject::invokeMethod(_window, [&handled] { handled = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return handled; }, 1000);
}

// Down pressed four times, 30 ms apart, while the first recording plays: the window never waits
// for a stop or an open, and ends up playing the fourth row after, not a mix of them.
void MainWindowPlaybackTest::fastNextPressesLeaveTheWindowAnsweringAndPlayingTheLastRow()
{
    openRow(0);
    QTest::qWait(1000);
    for (int press = 0; press < 4; ++press) {
        QTest::keyClick(_window, Qt::Key_Down);
        QVERIFY(answers());
        QTest::qWait(30);
    }
    QCOMPARE(selectedRow(*_window), 4);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 4), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QVERIFY(_window->playbackService().isCurentFileWithUrl(_window->mediaList().mediaList().at(4).url()));
    QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, 10000);
    QCOMPARE(_window->viewerStatus(), ViewerStatus::playing);
    QVERIFY(answers());
}

void MainWindowPlaybackTest::aClickOnTheSeekBarSeeksThere()
{
    openRow(0);  // 20 s
    auto *bar = outlet<QAbstractSlider>(*_window, "seekSlider");
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 19000, 10000);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    QVERIFY2(bar->value() > 13000 && bar->value() < 17000, qPrintable(QString::number(bar->value())));
    QTRY_VERIFY_WITH_TIMEOUT(position() > 13 && position() < 18, 10000);
}

// While the knob is held, each move seeks to where the hand is now, not to where it was one move
// before: the bar reports a move before it takes the new value. The display shows what the views
// drew, not a picture from a move before.
void MainWindowPlaybackTest::draggingTheKnobWhilePausedSeeksWhereTheHandIs()
{
    openRow(0);  // 20 s
    auto *bar = outlet<QSlider>(*_window, "seekSlider");
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 19000, 10000);
    QTest::keyClick(_window, Qt::Key_Space);
    QTRY_COMPARE(playStatus(), 2);

    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    QPoint at = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar).center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(bar->isSliderDown());
    for (double fraction : {0.2, 0.3, 0.4, 0.55, 0.65, 0.8, 0.9}) {
        at.setX(int(bar->width() * fraction));
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        const double hand = double(bar->sliderPosition()) / MainViewController::kSeekSliderSteps;
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(position() - hand) < 0.3,
                                  qPrintable(QString("hand at %1 s, playback at %2 s").arg(hand).arg(position())), 5000);
        // And both views show that picture, give or take the one the target falls in (the sample card
        // runs at 30 pictures a second): on the display, reached by itself before any read-back,
        // then in what the views read back, which the display then keeps showing.
        const int frame = int(std::lround(position() * 30));
        int front = -1, rear = -1;
        QTRY_VERIFY2_WITH_TIMEOUT(
            std::abs((front = frameOnScreen(_window->mainVideoView())) - frame) <= 1
                && std::abs((rear = frameOnScreen(_window->subVideoView())) - frame) <= 1,
            qPrintable(QString("picture %1 asked, the screen shows %2 and %3").arg(frame).arg(front).arg(rear)), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            std::abs((front = frameStripNumber(shownPicture(*_window->mainVideoView()))) - frame) <= 1
                && std::abs((rear = frameStripNumber(shownPicture(*_window->subVideoView()))) - frame) <= 1,
            qPrintable(QString("picture %1 asked, front shows %2, rear %3").arg(frame).arg(front).arg(rear)), 5000);
        QTest::qWait(50);
        QCOMPARE(frameOnScreen(_window->mainVideoView()), front);
        QCOMPARE(frameOnScreen(_window->subVideoView()), rear);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(playStatus(), 2);
}

// The decoders draw with the sliders' brightness and contrast from the first picture on, and a
// slider moved before any recording plays holds for the next one.
void MainWindowPlaybackTest::thePictureFollowsTheSlidersFromTheStart()
{
    PlaybackManager *manager = _window->playbackService().getplaybackManager();
    auto *brightness = outlet<QAbstractSlider>(*_window, "brightnessSlider");
    auto *contrast = outlet<QAbstractSlider>(*_window, "contrastSlider");
    _window->playbackService().waitUntilIdle();
    QCOMPARE(manager->bright(), brightness->value() - 50);
    QCOMPARE(manager->contrast(), contrast->value() - 50);
    brightness->setValue(80);
    openRow(1);
    QCOMPARE(manager->bright(), 30);
}

// Full screen hides the small picture, which then never paints: playback must not wait for it.
// A step forward plays on from its target, and the 5 s recording's end moves on to the next.
void MainWindowPlaybackTest::fullScreenPlaysOnThroughAStepAndARecordingsEnd()
{
    openRow(1);  // 5 s, then row 2
    QTest::keyClick(_window, Qt::Key_F);
    QTRY_VERIFY(_window->isFullScreenLayout());
    QTest::qWait(1500);  // long enough for the hidden view to have held up a queue of 20 pictures
    const double before = position();
    QTest::keyClick(_window, Qt::Key_Right);
    QTRY_VERIFY2_WITH_TIMEOUT(position() >= before + 2.2, qPrintable(QString("from %1 to %2").arg(before).arg(position())), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 2), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(position() > 1.0, 10000);
    QVERIFY(_window->isFullScreenLayout());
    QCOMPARE(playStatus(), 1);

    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!_window->isFullScreenLayout());
    // The small picture shows again at once, not after a backlog.
    const double shownAt = position();
    QTRY_VERIFY_WITH_TIMEOUT(_window->currentSubVideoView()->pendingCount() == 0, 2000);
    QVERIFY(position() < shownAt + 1.0);
}

void MainWindowPlaybackTest::aRecordingThatCannotBeOpenedLeavesTheWindowStoppedAndSaysSo_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    QTest::newRow("text") << QByteArray("not a recording\n").repeated(200) << "the file is not a recording";
    QTest::newRow("empty") << QByteArray() << "the file is empty";
}

void MainWindowPlaybackTest::aRecordingThatCannotBeOpenedLeavesTheWindowStoppedAndSaysSo()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    QTemporaryDir folder;
    const QString broken = folder.filePath("2018-03-01-08h-00m-00s_F_normal.mp4");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    _window->addLocations({QUrl::fromLocalFile(folder.path())});
    int row = -1;
    for (int i = 0; i < _window->mediaList().mediaList().size(); ++i) {
        if (_window->mediaList().mediaList().at(i).url().fileName() == QFileInfo(broken).fileName())
            row = i;
    }
    QVERIFY(row >= 0);
    // Chosen while another recording plays, as a user going down the list does.
    const int good = row == 0 ? 1 : 0;
    openRow(good);
    QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, 10000);

    selectRow(*_window, row);
    _window->changeAndPlayWithSender(table(*_window));
    // What failed and why, then the file; whole in the tool tip, however little room the label has.
    _window->resize(1280, 720);
    auto *status = outlet<QLabel>(*_window, "statusLabel");
    QTRY_COMPARE_WITH_TIMEOUT(status->toolTip(), QStringLiteral("Cannot play: %1 — %2").arg(why, QFileInfo(broken).fileName()),
                              10000);
    QVERIFY2(status->text().startsWith(QStringLiteral("Cannot play: ") + why + QStringLiteral(" — ")),
             qPrintable(status->text()));
    QVERIFY2(status->text().endsWith(QStringLiteral("4")), qPrintable(status->text()));
    QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->width());
    QCOMPARE(playStatus(), 0);
    QCOMPARE(_window->viewerStatus(), ViewerStatus::load);
    QVERIFY(!outlet<QAbstractButton>(*_window, "playButton")->isChecked());
    QVERIFY(text(*_window, "filenameTextField").isEmpty());
    // Nothing of the recording before is left on show: neither its pictures nor its times.
    QVERIFY(!_window->mainVideoView()->isDisplayOn());
    QVERIFY(!_window->subVideoView()->isDisplayOn());
    QCOMPARE(text(*_window, "timeTextField"), QStringLiteral("00:00"));
    QCOMPARE(text(*_window, "totalTimeTextField"), QStringLiteral("00:00"));

    // The next request works.
    openRow(good);
    QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, 10000);
}

// Up then Down back to back: the second press comes while the first open is still on its way,
// and must open its own row rather than pause the recording open until then.
void MainWindowPlaybackTest::upThenDownAtOncePlaysTheRowSelected()
{
    openRow(5);
    QTest::keyClick(_window, Qt::Key_Up);
    QTest::keyClick(_window, Qt::Key_Down);
    QCOMPARE(selectedRow(*_window), 5);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 5), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_window->playbackService().isCurentFileWithUrl(_window->mediaList().mediaList().at(5).url()),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 10000);
    QTest::qWait(300);
    QCOMPARE(playStatus(), 1);
}

// The end of the open recording is reported just as Down has asked for the next row: the row
// asked for plays, and the end report moves nothing on.
void MainWindowPlaybackTest::anEndReportedJustAfterDownDoesNotSkipARow()
{
    openRow(1);
    QTest::keyClick(_window, Qt::Key_Down);
    // As the play thread reports it, while the service still has row 1 open.
    std::thread([this] { _window->endOfFile(); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 2), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 10000);
    QTest::qWait(500);
    QCOMPARE(selectedRow(*_window), 2);
    QCOMPARE(text(*_window, "filenameTextField"), fileNameOfRow(*_window, 2));
}

// The end of a recording moves on by itself; one after it that cannot play as it is asks
// nothing of a user who may not be there: it is passed over, and the status line says so.
void MainWindowPlaybackTest::theAdvancePassesOverADamagedRecordingAndTheListFollows()
{
    QTemporaryDir folder;
    const QString first = QStringLiteral("2018-03-01-09h-05m-50s_%1_normal.mp4");
    for (const char channel : {'F', 'R'})
        QVERIFY(QFile::copy(_card + QStringLiteral("/") + first.arg(channel), folder.filePath(first.arg(channel))));
    // Cut off half-way, as a power loss leaves it.
    const QString damaged = QStringLiteral("2018-03-01-09h-05m-55s_F_normal.mp4");
    QFile whole(_card + QStringLiteral("/") + damaged);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile cut(folder.filePath(damaged));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    const QString last = QStringLiteral("2018-03-01-09h-06m-06s_F_normal.mp4");
    QVERIFY(QFile::copy(_card + QStringLiteral("/") + last, folder.filePath(last)));

    delete _window;
    _window = new MainViewController;
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _window->addLocations({QUrl::fromLocalFile(folder.path())});
    QCOMPARE(_window->tableModel()->rowCount(), 3);
    QVERIFY(_window->mediaList().mediaList().at(1).isDamaged());

    openRow(0);
    auto *seek = outlet<QAbstractSlider>(*_window, "seekSlider");
    seek->setValue(seek->maximum() - 700);
    _window->onMainSlider(seek);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), last, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QCOMPARE(selectedRow(*_window), 2);
    QVERIFY(!_window->findChild<QMessageBox *>());
    QCOMPARE(outlet<QLabel>(*_window, "statusLabel")->toolTip(),
             QStringLiteral("Skipped: the recording is damaged; it can be repaired — %1").arg(damaged));
}

QTEST_MAIN(MainWindowPlaybackTest)
#include "mainwindow_playback_test.moc"
