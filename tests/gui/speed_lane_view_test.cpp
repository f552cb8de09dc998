/*
 * Checks a widget that draws speed over time by grabbing it as an image and reading the pixels. A
 * test builds a shown view with makeView(), feeds it with initWithSpeeds() and then looks at its
 * speed profile, at the grabbed picture or at how often the lane was rendered. The helpers reduce
 * a picture to columns, counts or rows, and SpeedLaneView::xOfPosition() gives the column where a
 * position from 0 to 1 should appear.
 */
#include "SpeedLaneView.h"

#include <QtTest>

#include <thread>

namespace {

// The tests use these sizes as pixel indexes into the grabbed image, which holds at a device pixel
// ratio of 1.
constexpr int kLaneWidth = 400;
constexpr int kLaneHeight = 60;
const QRgb kBarGrey = qRgb(128, 128, 128);

// "A" marks a sample with a GPS fix and "V" one without, whose speed is then ignored. Speeds are
// given in knots.
UserDataPtr fix(const char *valid, double knots)
{
    auto sample = std::make_shared<UserData>();
    sample->setGpsValid(QString::fromLatin1(valid));
    sample->gpsSpeed = knots;
    return sample;
}

// Columns holding at least one pixel of this colour.
QList<int> columnsOf(const QImage &image, QRgb colour)
{
    QList<int> columns;
    for (int column = 0; column < image.width(); ++column) {
        for (int row = 0; row < image.height(); ++row) {
            // The mask drops the alpha byte, so just red, green and blue are compared. The break
            // below lists a column once however many of its pixels match.
            if ((image.pixel(column, row) & 0xffffff) == (colour & 0xffffff)) {
                columns.append(column);
                break;
            }
        }
    }
    return columns;
}

// Pixels that are neither black nor the bar's grey, in a band of columns.
int drawnPixels(const QImage &image, int fromColumn, int toColumn)
{
    // fromColumn is included and toColumn is not, so neighbouring bands share no column.
    int count = 0;
    for (int column = fromColumn; column < toColumn; ++column) {
        for (int row = 0; row < image.height(); ++row) {
            const QRgb pixel = image.pixel(column, row) & 0xffffff;
            if (pixel != 0 && pixel != (kBarGrey & 0xffffff))
                ++count;
        }
    }
    return count;
}

// The row (top first) of the brightest pixel in a column.
int brightestRow(const QImage &image, int column)
{
    int best = -1;
    int bestValue = 0;
    for (int row = 0; row < image.height(); ++row) {
        // value() is the largest of the three colour channels, so a full green and a full red
        // count as equally bright. Of equal rows the topmost wins, and an entirely black column
        // gives -1.
        const int value = image.pixelColor(column, row).value();
        if (value > bestValue) {
            bestValue = value;
            best = row;
        }
    }
    return best;
}

}  // namespace

class SpeedLaneViewTest : public QObject {
    Q_OBJECT

private:
    // QVERIFY returns without a value and cannot be used in this function, so a window that is not
    // exposed is reported as a null pointer for the caller to check.
    std::unique_ptr<SpeedLaneView> makeView()
    {
        auto view = std::make_unique<SpeedLaneView>();
        view->resize(kLaneWidth, kLaneHeight);
        view->setSpeedUnit(SpeedUnit::kmh);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

private slots:
    void laneHoldsTheFixSpeedsInTheChosenUnit()
    {
        auto view = makeView();
        QVERIFY(view);
        view->initWithSpeeds(QList<UserDataPtr>{fix("A", 10), fix("V", 0), fix("A", 54)});
        QVector<double> kmh = view->profile().speeds(view->speedUnit());
        QCOMPARE(kmh.size(), 3);
        // 10 knots times 1.852 is 18.52 km/h. The sample without a fix becomes NaN instead of
        // being left out, so the list keeps its length and the third sample its index.
        QCOMPARE(kmh[0], 18.52);
        QVERIFY(std::isnan(kmh[1]));

        view->setSpeedUnit(SpeedUnit::mph);
        const QVector<double> mph = view->profile().speeds(view->speedUnit());
        QVERIFY(qAbs(mph[2] - 54 * 1.15078) < 1e-9);
    }

    void fasterIsDrawnHigherAndRedder()
    {
        auto view = makeView();
        QVERIFY(view);
        // Slow for the first half, fast for the second: 10 and 60 knots (18.5 and 111 km/h).
        QList<UserDataPtr> fixes;
        for (int i = 0; i < 20; ++i)
            fixes.append(fix("A", i < 10 ? 10 : 60));
        view->initWithSpeeds(fixes);
        const QImage lane = view->grab().toImage();
        // This is column 110, in the slow first half of the 400 columns; the fast one is column
        // 300, in the second half.
        const int slowColumn = kLaneWidth / 4 + 10;
        const int fastColumn = 3 * kLaneWidth / 4;
        const int slow = brightestRow(lane, slowColumn);
        const int fast = brightestRow(lane, fastColumn);
        QVERIFY2(slow > 0 && fast > 0, qPrintable(QStringLiteral("slow %1 fast %2").arg(slow).arg(fast)));
        // Rows count down from the top, so the smaller row is the higher one.
        QVERIFY(fast < slow);
        const QColor slowColour = lane.pixelColor(slowColumn, slow);
        const QColor fastColour = lane.pixelColor(fastColumn, fast);
        QVERIFY(slowColour.green() > slowColour.red());
        QVERIFY(fastColour.red() > fastColour.green());
    }

    void barStandsAtThePosition_data()
    {
        QTest::addColumn<double>("position");
        QTest::newRow("start") << 0.0;
        QTest::newRow("a third") << 1.0 / 3;
        QTest::newRow("end") << 1.0;
    }

    void barStandsAtThePosition()
    {
        QFETCH(double, position);
        auto view = makeView();
        QVERIFY(view);
        view->initWithSpeeds(QList<UserDataPtr>{fix("A", 0), fix("A", 0)});
        // With no position set there must be no column in the bar's grey. Otherwise the comparison
        // below could not tell the bar from the rest of the lane.
        QVERIFY(columnsOf(view->grab().toImage(), kBarGrey).isEmpty());

        view->drawSpeedLane(position);
        // The bar is one column wide, so the fractional x is rounded down to the column that holds
        // it.
        const int expected = int(std::floor(SpeedLaneView::xOfPosition(position, kLaneWidth)));
        QCOMPARE(columnsOf(view->grab().toImage(), kBarGrey), QList<int>{expected});
    }

    void withoutGpsTheLaneIsEmptyAndSaysSo()
    {
        auto view = makeView();
        QVERIFY(view);
        // Three ways of having no fix: two samples marked "V" that still carry speeds, and a null
        // entry, which must be tolerated.
        view->initWithSpeeds(QList<UserDataPtr>{fix("V", 30), nullptr, fix("V", 40)});
        QVERIFY(!view->profile().hasGps());
        const QImage lane = view->grab().toImage();
        // Text in the middle, nothing at the ends where a line would start and finish.
        QVERIFY(drawnPixels(lane, kLaneWidth / 2 - 20, kLaneWidth / 2 + 20) > 20);
        QCOMPARE(drawnPixels(lane, 0, kLaneWidth / 4), 0);
        QCOMPARE(drawnPixels(lane, 3 * kLaneWidth / 4, kLaneWidth), 0);

        // A recording without any GPS list says the same.
        view->initWithSpeeds(std::nullopt);
        QCOMPARE(view->grab().toImage(), lane);
    }

    void eachFixStandsAtItsPlaceAndARecordingWithoutFixesBreaksTheLine()
    {
        auto view = makeView();
        QVERIFY(view);
        // A trip's first recording fills a fifth of the clock, the next two fifths have no GPS,
        // the last recording's fixes follow.
        view->initWithSpeeds(TelemetryTrack{{fix("A", 30), 0.05, false},
                                            {fix("A", 30), 0.15, true},
                                            {fix("A", 30), 0.65, false},
                                            {fix("A", 30), 0.95, true}});
        const QImage lane = view->grab().toImage();
        const auto x = [](double place) { return int(SpeedLaneView::xOfPosition(place, kLaneWidth)); };
        // The speed line's colours, not the grey of the scale and its text.
        const auto coloured = [&](int fromColumn, int toColumn) {
            int count = 0;
            for (int column = fromColumn; column < toColumn; ++column)
                for (int row = 0; row < lane.height(); ++row)
                    count += lane.pixelColor(column, row).saturation() > 100;
            return count;
        };
        QVERIFY(coloured(x(0.06), x(0.14)) > 0);
        // The true after place 0.15 ends the first recording's line there. Without it, the line
        // would run on to 0.65 and colour this gap. The bands stop a little short of the fixes, so
        // the ends of the drawn lines stay out of the count.
        QCOMPARE(coloured(x(0.17), x(0.63)), 0);
        QVERIFY(coloured(x(0.67), x(0.93)) > 0);
    }

    void sameStateIsNotRenderedAgain()
    {
        auto view = makeView();
        QVERIFY(view);
        // Showing the view may already have rendered it, so the later counts are compared with
        // this one and not with zero.
        const int blank = view->renderCount();
        view->initWithSpeeds(QList<UserDataPtr>{fix("A", 10), fix("A", 20)});
        view->grab();
        view->grab();
        const int renders = view->renderCount();
        QCOMPARE(renders, blank + 1);

        // The bar moves over the lane rendered once.
        view->drawSpeedLane(0.25);
        view->grab();
        view->drawSpeedLane(0.5);
        view->grab();
        // Choosing the unit already in use is no change and must not cause a render.
        view->setSpeedUnit(SpeedUnit::kmh);
        view->grab();
        QCOMPARE(view->renderCount(), renders);

        // A new unit is a new lane.
        view->setSpeedUnit(SpeedUnit::mph);
        view->grab();
        QCOMPARE(view->renderCount(), renders + 1);
    }

    void clearedLaneIsBlankAndCallsFromAnotherThreadLandOnTheMainThread()
    {
        auto view = makeView();
        QVERIFY(view);
        // join() ends the thread before its captured reference to view could go stale. The calls
        // have then returned but not yet taken effect, because the main thread has not processed
        // events; the check below relies on that.
        std::thread([&view] {
            view->initWithSpeeds(QList<UserDataPtr>{fix("A", 10), fix("A", 20)});
            view->drawSpeedLane(0.5);
        }).join();
        QVERIFY(!view->isLoaded());
        // Waiting here runs the event loop, which carries out the queued calls.
        QTRY_COMPARE(view->playingPosition(), 0.5);

        std::thread([&view] { view->clearSpeedLane(); }).join();
        QTRY_VERIFY(!view->isLoaded());
        // -1 stands for no position, outside the range 0 to 1, so no bar is drawn.
        QCOMPARE(view->playingPosition(), -1.0);
        QCOMPARE(drawnPixels(view->grab().toImage(), 0, kLaneWidth), 0);
        QVERIFY(columnsOf(view->grab().toImage(), kBarGrey).isEmpty());
    }
};

QTEST_MAIN(SpeedLaneViewTest)
#include "speed_lane_view_test.moc"
