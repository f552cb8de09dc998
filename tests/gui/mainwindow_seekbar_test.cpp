#include "ExportViewController.h"
#include "FrameStrip.h"
#include "MainWindowFixture.h"
#include "ShownPicture.h"
#include "SeekBar.h"
#include "VideoOpenGLView.h"

#include <QAction>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolTip>

#include <cmath>

using namespace mainwindow;

// What the seek bar shows of the recording that plays and the keys that move along it, on the
// sample card: its markers with [ and ], frame steps with , and ., and the export span's in and
// out marks. Rows of the card, oldest first: 0 09:05:30 (20 s), 1 09:05:50 (5 s), 3 the event
// recording (6 s, a collision 2.5 s in).
class MainWindowSeekBarTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void theCollisionIsMarkedWhereTheKnobGoesAndTheBracketsJumpBetweenMarkers();
    void frameStepsMoveBothPicturesOnePictureAndAddUpWhenFast();
    void aFrameStepWhilePlayingPauses();
    void inAndOutMarkASpanThatDragsClearsAndGoesWithTheRecording();
    void escapeInFullScreenLeavesItAndKeepsTheMarks();
    void exportTakesTheMarkedSpanOfThePlayingRecording();

private:
    void openRow(int row);
    // Pauses what plays, if it plays, and shows the picture at seconds.
    void pauseAt(double seconds);
    int playStatus() const;
    double position() const;
    SeekBar *bar() const;
    // The frame numbers the front and rear views show; -1 where none reads.
    std::pair<int, int> frames() const;
    bool answers();

    QTemporaryDir _settings;
    QString _card;
    MainViewController *_window = nullptr;
};

void MainWindowSeekBarTest::initTestCase()
{
    isolate(_settings);
    _card = sampleRecordings();
    if (_card.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");
}

void MainWindowSeekBarTest::cleanupTestCase()
{
    checkLeaksWhileTheGlDriverIsLoaded();
}

void MainWindowSeekBarTest::init()
{
    _window = new MainViewController;
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    _window->addLocations({QUrl::fromLocalFile(_card)});
    QCOMPARE(_window->tableModel()->rowCount(), 9);
}

void MainWindowSeekBarTest::cleanup()
{
    delete _window;
    _window = nullptr;
}

int MainWindowSeekBarTest::playStatus() const
{
    return _window->playbackService().getplaybackManager()->playStatus();
}

double MainWindowSeekBarTest::position() const
{
    return _window->playbackService().getplaybackManager()->getPosition();
}

SeekBar *MainWindowSeekBarTest::bar() const
{
    return outlet<SeekBar>(*_window, "seekSlider");
}

std::pair<int, int> MainWindowSeekBarTest::frames() const
{
    return {frameStripNumber(shownPicture(*_window->mainVideoView())),
            frameStripNumber(shownPicture(*_window->subVideoView()))};
}

bool MainWindowSeekBarTest::answers()
{
    auto handled = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(_window, [handled] { *handled = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *handled; }, 1000);
}

void MainWindowSeekBarTest::openRow(int row)
{
    selectRow(*_window, row);
    _window->changeAndPlayWithSender(table(*_window));
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), fileNameOfRow(*_window, row), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
}

void MainWindowSeekBarTest::pauseAt(double seconds)
{
    if (playStatus() == 1)
        QTest::keyClick(_window, Qt::Key_Space);
    QTRY_COMPARE(playStatus(), 2);
    _window->playbackService().setPosition(seconds);
    QTRY_COMPARE(position(), seconds);
    // The picture at the target in both views (30 pictures a second).
    const int picture = int(std::ceil(seconds * 30 - 1e-6));
    QTRY_COMPARE_WITH_TIMEOUT(frames(), std::make_pair(picture, picture), 10000);
}

void MainWindowSeekBarTest::theCollisionIsMarkedWhereTheKnobGoesAndTheBracketsJumpBetweenMarkers()
{
    openRow(3);
    // The event recording marks itself at its start, and the collision.
    QTRY_COMPARE_WITH_TIMEOUT(_window->seekBarMarkers().size(), 2, 10000);
    const SeekMarker start = _window->seekBarMarkers().at(0);
    const SeekMarker collision = _window->seekBarMarkers().at(1);
    QCOMPARE(start.kind, SeekMarker::Kind::event);
    QCOMPARE(start.seconds, 0.0);
    QCOMPARE(collision.kind, SeekMarker::Kind::jolt);
    QVERIFY2(std::fabs(collision.seconds - 2.5) < 0.15, qPrintable(QString::number(collision.seconds)));
    QCOMPARE(bar()->markers().size(), 2);

    pauseAt(1.0);
    QTest::keyClick(_window, Qt::Key_BracketRight);
    QTRY_COMPARE(position(), collision.seconds);
    const int picture = int(std::ceil(collision.seconds * 30 - 1e-6));
    QTRY_COMPARE_WITH_TIMEOUT(frames(), std::make_pair(picture, picture), 10000);
    QTRY_COMPARE(bar()->value(), int(std::lround(collision.seconds * 1000)));
    QStyleOptionSlider option;
    option.initFrom(bar());
    option.minimum = bar()->minimum();
    option.maximum = bar()->maximum();
    option.sliderPosition = option.sliderValue = bar()->value();
    option.orientation = Qt::Horizontal;
    const int knobAtCollision =
        bar()->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar()).center().x();

    QTest::keyClick(_window, Qt::Key_BracketRight);
    QTest::qWait(300);
    QCOMPARE(position(), collision.seconds);  // none after the last

    QTest::keyClick(_window, Qt::Key_BracketLeft);
    QTRY_COMPARE(position(), 0.0);
    QTest::keyClick(_window, Qt::Key_BracketLeft);
    QTest::qWait(300);
    QCOMPARE(position(), 0.0);  // none before the first
    QTRY_COMPARE(bar()->value(), 0);

    // With the knob away, the collision's yellow triangle stands where the knob stood.
    const QImage drawn = bar()->grab().toImage();
    double sum = 0;
    int count = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() > 170 && pixel.blue() < 80) {
                sum += x;
                ++count;
            }
        }
    }
    QVERIFY2(count >= 6, "no yellow triangle on the bar");
    const double triangle = sum / count / drawn.devicePixelRatioF();
    QVERIFY2(std::fabs(triangle - knobAtCollision) <= 2,
             qPrintable(QStringLiteral("triangle at %1, knob at %2").arg(triangle).arg(knobAtCollision)));

    // Hovered, it names itself.
    QHelpEvent hover(QEvent::ToolTip, QPoint(int(std::lround(triangle)), bar()->height() / 2),
                     bar()->mapToGlobal(QPoint(int(std::lround(triangle)), bar()->height() / 2)));
    QApplication::sendEvent(bar(), &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Jolt ")) && QToolTip::text().endsWith(QStringLiteral(" g at 00:02")),
             qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

void MainWindowSeekBarTest::frameStepsMoveBothPicturesOnePictureAndAddUpWhenFast()
{
    openRow(0);
    pauseAt(5.0);
    const int first = frames().first;
    QCOMPARE(first, 150);

    const struct {
        Qt::Key key;
        int picture;
    } steps[] = {{Qt::Key_Period, 151}, {Qt::Key_Comma, 150}, {Qt::Key_Comma, 149}};
    for (const auto &step : steps) {
        QTest::keyClick(_window, step.key);
        QTRY_COMPARE_WITH_TIMEOUT(frames(), std::make_pair(step.picture, step.picture), 10000);
    }

    // Ten presses faster than any seek: each counts from where the one before aims, so none is
    // lost, and the window answers throughout.
    for (int press = 0; press < 10; ++press)
        QTest::keyClick(_window, Qt::Key_Period);
    QVERIFY(answers());
    QTRY_COMPARE_WITH_TIMEOUT(frames(), std::make_pair(159, 159), 10000);
    QTest::qWait(300);
    QCOMPARE(frames(), std::make_pair(159, 159));
    QCOMPARE(playStatus(), 2);
}

void MainWindowSeekBarTest::aFrameStepWhilePlayingPauses()
{
    openRow(1);
    QTRY_VERIFY_WITH_TIMEOUT(position() > 0.5, 10000);
    auto *play = outlet<QAbstractButton>(*_window, "playButton");
    QVERIFY(play->isChecked());
    QTest::keyClick(_window, Qt::Key_Period);
    QTRY_COMPARE(playStatus(), 2);
    QVERIFY(!play->isChecked());
    // Once the step's seek is done, one picture, the same in both views, and it stays.
    std::pair<int, int> shown {-1, -2};
    const auto settled = [&] {
        const std::pair<int, int> before = shown;
        QTest::qWait(300);
        shown = frames();
        return shown == before && shown.first > 0 && shown.first == shown.second;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    QTest::qWait(500);
    QCOMPARE(frames(), shown);
    QCOMPARE(playStatus(), 2);
}

void MainWindowSeekBarTest::inAndOutMarkASpanThatDragsClearsAndGoesWithTheRecording()
{
    auto *markIn = outlet<QAbstractButton>(*_window, "markInButton");
    auto *markOut = outlet<QAbstractButton>(*_window, "markOutButton");
    auto *clear = outlet<QAbstractButton>(*_window, "clearMarksButton");
    QVERIFY(!markIn->isEnabled());
    openRow(0);  // 20 s
    QVERIFY(markIn->isEnabled());
    QVERIFY(!clear->isEnabled());

    pauseAt(3.0);
    QTest::keyClick(_window, Qt::Key_I);
    pauseAt(8.0);
    QTest::keyClick(_window, Qt::Key_O);
    QVERIFY(_window->exportSpan());
    QCOMPARE(_window->exportSpan()->from, 3.0);
    QCOMPARE(_window->exportSpan()->to, 8.0);
    QVERIFY(clear->isEnabled());

    // The in mark dragged to 5 s moves the span's start and leaves the picture where it is.
    const QPoint from(bar()->xOfValue(3000), bar()->height() / 2);
    const QPoint to(bar()->xOfValue(5000), bar()->height() / 2);
    QTest::mousePress(bar(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, bar()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar(), &move);
    QTest::mouseRelease(bar(), Qt::LeftButton, Qt::NoModifier, to);
    QVERIFY(_window->exportSpan());
    // One pixel of the bar is some 40 ms of the recording.
    QVERIFY2(std::fabs(_window->exportSpan()->from - 5.0) < 0.1, qPrintable(QString::number(_window->exportSpan()->from)));
    QCOMPARE(_window->exportSpan()->to, 8.0);
    QTest::qWait(200);
    QCOMPARE(position(), 8.0);

    // The buttons do what the keys do.
    pauseAt(2.0);
    markOut->click();
    QVERIFY2(!_window->exportSpan(), "an out mark before the in mark drops the in mark");
    QCOMPARE(_window->exportMarks().out(), 2.0);
    markIn->click();  // at 2 s too: the out mark goes
    QCOMPARE(_window->exportMarks().in(), 2.0);
    QVERIFY(!_window->exportMarks().out());

    QTest::keyClick(_window, Qt::Key_Escape);
    QVERIFY(_window->exportMarks().isEmpty());
    QVERIFY(!clear->isEnabled());

    markIn->click();
    pauseAt(4.0);
    markOut->click();
    QVERIFY(_window->exportSpan());
    clear->click();
    QVERIFY(_window->exportMarks().isEmpty());

    // Another recording starts without marks.
    QTest::keyClick(_window, Qt::Key_I);
    QVERIFY(!_window->exportMarks().isEmpty());
    openRow(1);
    QVERIFY(_window->exportMarks().isEmpty());
    QCOMPARE(_window->exportMarks().length(), _window->playbackService().getplaybackManager()->playLength());
}

void MainWindowSeekBarTest::escapeInFullScreenLeavesItAndKeepsTheMarks()
{
    openRow(0);
    pauseAt(3.0);
    QTest::keyClick(_window, Qt::Key_I);
    pauseAt(6.0);
    QTest::keyClick(_window, Qt::Key_O);
    QTest::keyClick(_window, Qt::Key_F);
    QTRY_VERIFY(_window->isFullScreenLayout());
    QTest::keyClick(_window, Qt::Key_Escape);
    QTRY_VERIFY(!_window->isFullScreenLayout());
    QVERIFY(_window->exportSpan());
    // Out of full screen, Escape clears them.
    QTRY_VERIFY(outlet<QWidget>(*_window, "clearMarksButton")->isVisible());
    QTest::keyClick(_window, Qt::Key_Escape);
    QVERIFY(_window->exportMarks().isEmpty());
}

// With a span marked, Export… writes that span of the recording that plays, not the checked rows.
void MainWindowSeekBarTest::exportTakesTheMarkedSpanOfThePlayingRecording()
{
    auto *action = _window->findChild<QAction *>(QStringLiteral("exportAction"));
    QVERIFY(action);
    openRow(0);  // 20 s
    QVERIFY(!action->isEnabled());
    pauseAt(3.0);
    QTest::keyClick(_window, Qt::Key_I);
    pauseAt(8.0);
    QTest::keyClick(_window, Qt::Key_O);
    QVERIFY(action->isEnabled());

    QTemporaryDir destination;
    const QStringList written = exportIntoFolder(*_window, destination.path());
    QCOMPARE(written.size(), 2);
    for (const QString &name : written)
        QVERIFY2(name.endsWith(QStringLiteral("_3s-8s.mp4")), qPrintable(name));
}

QTEST_MAIN(MainWindowSeekBarTest)
#include "mainwindow_seekbar_test.moc"
