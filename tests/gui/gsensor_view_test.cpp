/*
 * Checks how a GSensorView turns acceleration samples into a chart and a position bar, by looking
 * for pixels of exact colours. Samples go in through initWithGSensor and the chart is read back
 * from the offscreen image, which needs no window; the bar is looked for in a grab of a shown
 * view. A position given to drawGSensor counts while a trace is loaded, and clearWithGSensor takes
 * trace and position away, on the main thread even when called from another.
 */
#include "GSensorView.h"

#include <QtTest>

#include <thread>

namespace {

QList<UserDataPtr> samples(const std::vector<std::array<double, 3>> &values)
{
    QList<UserDataPtr> list;
    for (const auto &xyz : values) {
        auto sample = std::make_shared<UserData>();
        sample->gsensorX = xyz[0];
        sample->gsensorY = xyz[1];
        sample->gsensorZ = xyz[2];
        list.append(sample);
    }
    return list;
}

// Rows (top first) of the column where the pixel has this colour.
QList<int> rowsOf(const QImage &image, int column, QRgb colour)
{
    QList<int> rows;
    for (int row = 0; row < image.height(); ++row) {
        // The mask drops the alpha byte, so opacity does not matter. The match is otherwise exact:
        // a blended shade at the edge of a line is not counted.
        if ((image.pixel(column, row) & 0xffffff) == (colour & 0xffffff))
            rows.append(row);
    }
    return rows;
}

// Columns holding at least one pixel of this colour.
QList<int> columnsOf(const QImage &image, QRgb colour)
{
    QList<int> columns;
    for (int column = 0; column < image.width(); ++column) {
        if (!rowsOf(image, column, colour).isEmpty())
            columns.append(column);
    }
    return columns;
}

// Alpha is ignored here too. An image without pixels passes as black, since the loops find nothing
// to reject.
bool allBlack(const QImage &image)
{
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column)
            if ((image.pixel(column, row) & 0xffffff) != 0)
                return false;
    return true;
}

// In the chart red is x, blue is y and green is z; grey is the position bar.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBarGrey = qRgb(128, 128, 128);

}  // namespace

class GSensorViewTest : public QObject {
    Q_OBJECT

private:
    // Returns null when the window does not appear, because QVERIFY returns without a value and
    // cannot be used here. Callers check the pointer themselves.
    std::unique_ptr<GSensorView> makeView()
    {
        auto view = std::make_unique<GSensorView>();
        view->resize(GSensorView::kWidth, GSensorView::kHeight);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

private slots:
    void traceCoordinatesInTheOffscreenImage()
    {
        GSensorView view;
        // x: 0, 1 and -3 g; y and z kept level, clear of the x trace at the columns looked at.
        view.initWithGSensor(samples({{0, 1.4, -1}, {1, 1.4, -1}, {-3, 1.4, -1}}));
        const QImage &image = view.offscreenImage();
        QCOMPARE(image.size(), QSize(360, 44));

        // Chart heights 22, 33 and 5 (y up from the bottom) are image rows 44 - y.
        QCOMPARE(rowsOf(image, 5, kRed), QList<int>{44 - 22});
        // Samples given without places are spread evenly over columns 5 to 355, so the middle one
        // of three is at 5 + 350 / 2 = 180.
        QCOMPARE(rowsOf(image, 180, kRed), QList<int>{44 - 33});
        // At 11 rows per g, -3 g would be 22 - 33 = -11, below the image; the trace is held at
        // height 5.
        QCOMPARE(rowsOf(image, 355, kRed), QList<int>{44 - 5});
        const QList<int> columns = columnsOf(image, kRed);
        QCOMPARE(columns.first(), 5);
        QCOMPARE(columns.last(), 355);

        // y = 1.4 g is 37.4 high, z = -1 g is 11 high.
        QCOMPARE(rowsOf(image, 100, kBlue), QList<int>{44 - 37});
        // With 0 g at 22 and 11 rows per g: 22 + 1.4 * 11 = 37.4, drawn in row 7, and 22 - 11 =
        // 11, drawn in row 33.
        QCOMPARE(rowsOf(image, 100, kGreen), QList<int>{44 - 11});
    }

    void samplesStandAtTheirPlacesAndAStretchWithoutSamplesStaysEmpty()
    {
        GSensorView view;
        const QList<UserDataPtr> values = samples({{1, 1.4, -1}, {1, 1.4, -1}, {1, 1.4, -1}, {1, 1.4, -1}});
        // Two recordings with samples around one without: places 0.1 to 0.2 and 0.7 to 0.8.
        view.initWithGSensor(TelemetryTrack{{values[0], 0.1, false},
                                            {values[1], 0.2, true},
                                            {values[2], 0.7, false},
                                            {values[3], 0.8, true}});
        // A place p is column 5 + 350 * p, so 0.1 to 0.2 covers 40 to 75 and 0.7 to 0.8 covers 250
        // to 285. The true on the second and fourth samples ends a stretch; a line drawn on from
        // there would fill columns 76 to 249.
        const QList<int> columns = columnsOf(view.offscreenImage(), kRed);
        QList<int> expected;
        for (int column = 40; column <= 75; ++column)
            expected.append(column);
        for (int column = 250; column <= 285; ++column)
            expected.append(column);
        QCOMPARE(columns, expected);
    }

    void oneSampleDrawsNoLine()
    {
        GSensorView view;
        view.initWithGSensor(samples({{1, 1, 1}}));
        QVERIFY(allBlack(view.offscreenImage()));
        // Loaded means that samples were accepted, not that a line can be seen.
        QVERIFY(view.isTraceLoaded());
    }

    void noListKeepsTheChartAndActivatesTheBar()
    {
        GSensorView view;
        view.initWithGSensor(samples({{0, 0, 0}, {1, 1, 1}}));
        // Kept as a copy, to compare with after the view has been cleared and drawn again.
        const QImage before = view.offscreenImage();
        view.clearWithGSensor();
        view.initWithGSensor(samples({{0, 0, 0}, {1, 1, 1}}));
        view.initWithGSensor(std::nullopt);
        QCOMPARE(view.offscreenImage(), before);
        view.initWithGSensor(QList<UserDataPtr>{});
        QCOMPARE(view.offscreenImage(), before);
        QVERIFY(view.isTraceLoaded());
        QCOMPARE(view.playingPosition(), -1.0);
    }

    void barAtThePositionOnlyWhileATraceIsLoaded()
    {
        auto view = makeView();
        QVERIFY(view);
        view->drawGSensor(0.5);
        QCOMPARE(view->playingPosition(), -1.0);
        QVERIFY(columnsOf(view->grab().toImage(), kBarGrey).isEmpty());

        view->initWithGSensor(samples({{0, 0, 0}, {0.5, 0.5, 0.5}, {0, 0, 0}}));
        // The 0.5 given before loading was not kept: the bar waits for a position that arrives
        // after the trace.
        QVERIFY(columnsOf(view->grab().toImage(), kBarGrey).isEmpty());
        view->drawGSensor(0.5);
        QImage shown = view->grab().toImage();
        // Column 5 + 0.5 * 350 = 180. The bar runs from row 5 to row 39 inclusive, 39 - 5 + 1 = 35
        // pixels.
        QCOMPARE(columnsOf(shown, kBarGrey), QList<int>{180});
        QList<int> rows = rowsOf(shown, 180, kBarGrey);
        QCOMPARE(rows.first(), 5);
        QCOMPARE(rows.last(), 39);
        QCOMPARE(rows.size(), 35);

        view->clearWithGSensor();
        view->drawGSensor(0.25);
        shown = view->grab().toImage();
        QVERIFY(columnsOf(shown, kBarGrey).isEmpty());
        QVERIFY(allBlack(shown));
        QVERIFY(allBlack(view->offscreenImage()));
    }

    void blackBeforeAnyTrace()
    {
        auto view = makeView();
        QVERIFY(view);
        QVERIFY(allBlack(view->grab().toImage()));
    }

    void clearFromAnotherThreadIsCarriedOutOnTheMainThread()
    {
        GSensorView view;
        view.initWithGSensor(samples({{0, 0, 0}, {1, 1, 1}}));
        view.drawGSensor(0.5);
        // Joining proves that the call has returned, while this thread's event loop has not turned
        // yet. QTRY_VERIFY below turns it.
        std::thread([&] { view.clearWithGSensor(); }).join();
        // Nothing was touched on the other thread; the main loop does the clearing.
        QVERIFY(view.isTraceLoaded());
        QCOMPARE(view.playingPosition(), 0.5);
        QTRY_VERIFY(!view.isTraceLoaded());
        QCOMPARE(view.playingPosition(), -1.0);
        QVERIFY(allBlack(view.offscreenImage()));
    }
};

QTEST_MAIN(GSensorViewTest)
#include "gsensor_view_test.moc"
